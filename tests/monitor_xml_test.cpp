// Loading of downloaded documents: DOM rules, encodings, and documents built to do harm.
#include "monitor/xml_document.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::ReadFile;
using test::TempWorkDir;
using test::WriteFile;

// `utf8` re-encoded with iconv into `charset`; nullopt when iconv cannot do it.
std::optional<std::string> Encode(const std::string& utf8, const char* charset) {
    // iconv_open takes the target charset first and the source second, so this descriptor converts
    // from UTF-8 into `charset`.
    const iconv_t converter = iconv_open(charset, "UTF-8");
    // Failure is reported as the value -1 cast to iconv_t, not as a null pointer. No descriptor
    // was opened then, so there is none to close.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string input = utf8;
    // Four output bytes for each input byte plus 16 to spare: a 4-byte "<a/>" gets 32. If the room
    // ran out, iconv would fail and the caller would see nullopt instead of a shortened text.
    std::string output(utf8.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    // iconv moves `in` and `out` forward and lowers both counters. Afterwards `inLeft` holds the
    // bytes not consumed and `outLeft` the part of the buffer not written.
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // The descriptor is closed before this check, so both ways out of the function have released
    // it. Unconsumed input counts as failure too, so a partly converted text is not handed out.
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    // Cuts off the unwritten tail of zero bytes. "<a/>" in UTF-16LE takes 8 of its 32 bytes,
    // leaving `outLeft` at 24 and a result of 8 bytes.
    output.resize(output.size() - outLeft);
    return output;
}

// Uses EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
// stand in a function that returns a string. A failed encoding marks the test as failed and goes
// on with an empty string.
std::string EncodeOrFail(const std::string& utf8, const char* charset) {
    auto encoded = Encode(utf8, charset);
    EXPECT_TRUE(encoded.has_value()) << "iconv cannot encode into " << charset;
    return encoded.value_or(std::string{});
}

// Gives ChildKinds the words that the expected strings are written in. Kinds without a case of
// their own, such as a declaration or a doctype, read as "other".
const char* KindName(pugi::xml_node_type type) {
    switch (type) {
        case pugi::node_element:
            return "element";
        case pugi::node_pcdata:
            return "text";
        case pugi::node_cdata:
            return "cdata";
        case pugi::node_comment:
            return "comment";
        case pugi::node_pi:
            return "pi";
        default:
            return "other";
    }
}

// The kinds of a node's children, e.g. "element,comment,text".
std::string ChildKinds(pugi::xml_node node) {
    // A node without children, or a null node, leaves this empty, which is why the cases for
    // childless elements expect "".
    std::string kinds;
    for (pugi::xml_node child : node.children()) {
        if (!kinds.empty()) {
            kinds += ',';
        }
        kinds += KindName(child.type());
    }
    return kinds;
}

// The whole tree below and including `node`, as markup.
std::string Serialized(pugi::xml_node node) {
    std::ostringstream out;
    // Raw format with an empty indent adds no line breaks or indentation, so equal trees give
    // equal strings, and white space in the result comes from the document.
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// Each document is parsed in both text layouts. The child kinds are compared for the default
// layout only, since TextInElement moves an element's opening text out of its children; the text
// content must be the same either way.
TEST(XmlDocumentTest, FollowsTheDomRulesForNodesAndTextContent) {
    struct Case {
        const char* document;
        const char* childKinds;  // of the document element
        const char* textContent;
    };
    // White space alone between tags makes no node, but white space beside other text is kept: the
    // first case reads "x" from <a>, then "\n  tail\n". A blank CDATA section stays a node.
    // Comments, instructions and attributes add nothing to the text, entities inside CDATA stay as
    // written, and "\r\n" and a lone "\r" both become "\n".
    const std::vector<Case> cases = {
        {"<r>\n  <a>x</a>\n  <!-- note -->\n  <?step go?>\n  tail\n</r>", "element,comment,pi,text",
         "x\n  tail\n"},
        {"<r>  <a/>\n\t<b/>  \r\n</r>", "element,element", ""},
        {"<r>a<![CDATA[<b>&amp;]]>c<x>d<y>e</y><z/></x>f</r>", "text,cdata,text,element,text",
         "a<b>&amp;cdef"},
        {"<r> <![CDATA[ ]]> </r>", "cdata", " "},
        {"<r>&lt;&amp;&gt;&quot;&apos;&#x4E2D;&#25991;</r>", "text", "<&>\"'中文"},
        {"<r>a\r\nb\rc</r>", "text", "a\nb\nc"},
        {"<r><a>1</a><!--2--><b><?p 3?>4</b></r>", "element,comment,element", "14"},
        {"<r attribute=\"not text\"/>", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const auto document = XmlDocument::Parse(c.document);
        // Has to be fatal, as the next lines go through the pointer. It ends the whole test, so
        // the cases after a refused document are not run.
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(ChildKinds(document->root()), c.childKinds);
        EXPECT_EQ(TextContent(document->root()), c.textContent);
        const auto inElements = XmlDocument::Parse(c.document, XmlTextLayout::TextInElement);
        ASSERT_NE(inElements, nullptr);
        EXPECT_EQ(TextContent(inElements->root()), c.textContent);
    }
}

// Kept in the elements, the text that opens an element is the element's value and no node;
// text after a child stays a node, and the text content reads as with text nodes.
TEST(XmlDocumentTest, KeepsTheOpeningTextInTheElementWhenAsked) {
    // "a" opens <r> and "b" opens <x>, so both become element values. "c" follows the child <x>
    // and stays a text node. <y> opens with CDATA, which remains a node, so "e" after it is a node
    // as well.
    const auto document =
        XmlDocument::Parse("<r>a<x>b</x>c<y><![CDATA[d]]>e</y></r>", XmlTextLayout::TextInElement);
    ASSERT_NE(document, nullptr);
    const pugi::xml_node root = document->root();
    EXPECT_EQ(ChildKinds(root), "element,text,element");
    EXPECT_STREQ(root.value(), "a");
    EXPECT_STREQ(root.child("x").value(), "b");
    // The value "b" must not show up a second time as a child, or TextContent would have two
    // places to read it from.
    EXPECT_EQ(ChildKinds(root.child("x")), "");
    EXPECT_EQ(ChildKinds(root.child("y")), "cdata,text");
    EXPECT_EQ(TextContent(root), "abcde");
    EXPECT_EQ(TextContent(root.child("x")), "b");
    EXPECT_EQ(TextContent(root.child("y")), "de");
    // Text outside the document element is no element's: the document is still refused.
    EXPECT_EQ(XmlDocument::Parse("text<r/>", XmlTextLayout::TextInElement), nullptr);
}

// TextContent also takes nodes that are not elements: a text or CDATA node gives its own value,
// and a default-constructed, null pugi node gives an empty string.
TEST(XmlDocumentTest, TextContentOfTextNodesAndNothing) {
    const auto document = XmlDocument::Parse("<r>plain<![CDATA[raw]]></r>");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(TextContent(document->root().first_child()), "plain");
    EXPECT_EQ(TextContent(document->root().last_child()), "raw");
    EXPECT_EQ(TextContent(pugi::xml_node()), "");
}

// Only a well-formed document with exactly one document element is accepted.
TEST(XmlDocumentTest, AcceptsOnlyWholeDocumentsWithOneDocumentElement) {
    struct Case {
        const char* document;
        bool accepted;
    };
    // White space, comments and instructions may surround the document element; text, character
    // references and CDATA may not. A doctype may appear once and only before the element. The XML
    // declaration must be the very first thing, so even a comment ahead of it leads to refusal.
    const std::vector<Case> cases = {
        {"<a/>", true},
        {"<a/>\n", true},
        {"\n  <a/>  \n", true},
        {"<?xml version=\"1.0\"?><a/>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a></a>\n", true},
        {"<!-- before --><?pi x?><a/><!-- after --><?pi y?>", true},
        {"<!DOCTYPE a><a/>", true},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]>\n<a/>", true},
        {"", false},
        {"   \n", false},
        {"<", false},
        {"plain text", false},
        {"<!-- only a comment -->", false},
        {"<?xml version=\"1.0\"?>", false},
        {"<a>", false},
        {"<a><b></a>", false},
        {"<a></b>", false},
        {"</a>", false},
        {"<a/></a>", false},
        {"<a/><b/>", false},
        {"<a/>x", false},
        {"<a/>junk", false},
        {"x<a/>", false},
        {"<a/>&amp;", false},
        {"<a/><![CDATA[x]]>", false},
        {"<a>text</a>trailing", false},
        {"<a/><!DOCTYPE a>", false},
        {"<!DOCTYPE a><!DOCTYPE a><a/>", false},
        {"<a/><?xml version=\"1.0\"?>", false},
        {"<!-- c --><?xml version=\"1.0\"?><a/>", false},
        {"<a><?xml version=\"1.0\"?></a>", false},
        {"<a x=\"1></a>", false},
        {"<a>x</a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(XmlDocument::Parse(c.document) != nullptr, c.accepted);
    }
}

// A download that stopped anywhere before the end of the document element is no document.
TEST(XmlDocumentTest, RejectsEveryCutOfADocument) {
    const std::string whole =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- list -->\n"
        "<tasks kind=\"all\"><task><![CDATA[x]]><task_name>A &amp; B 首页</task_name>"
        "<?pi d?><task_id>7</task_id></task></tasks>\n";
    // The uncut document has to parse first. Otherwise the loop below would pass for any parser
    // that refuses this text for some other reason.
    ASSERT_NE(XmlDocument::Parse(whole), nullptr);
    // The offset just past "</tasks>". The final newline is left out, because a cut that loses
    // only that newline still holds the complete document element.
    const std::size_t complete = whole.rfind("</tasks>") + std::string("</tasks>").size();
    // Cuts at each byte from 0 to complete - 1, so some cuts fall inside tags, inside the entity,
    // inside the CDATA section and in the middle of the multi-byte characters.
    for (std::size_t length = 0; length < complete; ++length) {
        SCOPED_TRACE(whole.substr(0, length));
        EXPECT_EQ(XmlDocument::Parse(whole.substr(0, length)), nullptr);
    }
}

TEST(XmlDocumentTest, LoadReadsTheFileAsParseReadsBytes) {
    TempWorkDir workDir;
    // A file that does not exist and one that is empty both give a null document, with no
    // exception to catch.
    EXPECT_EQ(XmlDocument::Load("missing.zv"), nullptr);
    WriteFile("empty.zv", "");
    EXPECT_EQ(XmlDocument::Load("empty.zv"), nullptr);

    // Covers what a careless file read would change: "\r\n" line ends, byte-order marks, UTF-16
    // bytes and a zero byte. The last string needs its length of 10 spelled out, since
    // construction from a plain literal would stop after "<r>a".
    const std::vector<std::string> contents = {
        "<r>a\r\nb</r>",
        "\xEF\xBB\xBF<r>首页</r>",
        "\xFF\xFE" + EncodeOrFail("<r>首页</r>", "UTF-16LE"),
        "<r>a</r>x",
        std::string("<r>a\0b</r>", 10),
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        WriteFile("doc.zv", content);
        // Proves that the file holds exactly these bytes, so a difference found below comes from
        // Load and not from writing the file.
        ASSERT_EQ(ReadFile("doc.zv"), content);
        const auto loaded = XmlDocument::Load("doc.zv");
        const auto parsed = XmlDocument::Parse(content);
        // Load and Parse must agree on accepting or refusing; this test does not say which it
        // should be. Once they agree, checking `loaded` is enough to use both pointers.
        ASSERT_EQ(loaded != nullptr, parsed != nullptr);
        if (loaded) {
            EXPECT_EQ(Serialized(loaded->root()), Serialized(parsed->root()));
        }
    }
}

// Every encoding the service may use gives the same UTF-8 names and text.
TEST(XmlDocumentTest, ReadsEveryEncodingIntoTheSameUtf8) {
    // Builds the document in UTF-8 with any label in its declaration. The caller encodes the bytes
    // separately, so label and real encoding can be made to differ.
    auto documentIn = [](const std::string& encoding, const std::string& text) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding +
               "\"?>\n<监控 名称=\"首页\">\n  <任务>" + text +
               "</任务>\n  <!-- 注释 -->\n</监控>\n";
    };
    const std::string common = "公司首页：用户登录接口";
    // 镕 is in GBK but not in GB2312, so a decoder limited to GB2312 cannot read this text.
    const std::string gbk = common + "镕";
    // 𠀀 lies outside the Basic Multilingual Plane. GB18030 writes it in four bytes and GBK has no
    // code for it.
    const std::string gb18030 = common + "𠀀€";
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    // Two cases pin down how the label is read. An xml-stylesheet instruction also starts with
    // "<?xml", yet its GBK must be ignored or the UTF-8 text behind it would be garbled. A gb2312
    // label on bytes holding 镕 must still decode, so the label has to be taken as the wider GBK
    // set.
    const std::vector<Case> cases = {
        {"UTF-8", documentIn("UTF-8", common), common},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + documentIn("UTF-8", common), common},
        {"UTF-8 undeclared", "<监控 名称=\"首页\"><任务>" + common + "</任务></监控>", common},
        {"UTF-16LE with BOM", "\xFF\xFE" + EncodeOrFail(documentIn("UTF-16", common), "UTF-16LE"),
         common},
        {"UTF-16BE with BOM", "\xFE\xFF" + EncodeOrFail(documentIn("UTF-16", common), "UTF-16BE"),
         common},
        {"gb2312", EncodeOrFail(documentIn("gb2312", common), "GB2312"), common},
        {"GB2312 upper case", EncodeOrFail(documentIn("GB2312", common), "GB2312"), common},
        {"GBK", EncodeOrFail(documentIn("GBK", gbk), "GBK"), gbk},
        {"gbk in single quotes",
         EncodeOrFail("<?xml version='1.0' encoding='gbk'?><监控 名称='首页'><任务>" + gbk +
                          "</任务></监控>",
                      "GBK"),
         gbk},
        {"GB18030", EncodeOrFail(documentIn("GB18030", gb18030), "GB18030"), gb18030},
        {"style sheet instruction is no declaration",
         "<?xml-stylesheet href=\"s.xsl\" encoding=\"GBK\"?><监控 名称=\"首页\"><任务>" + common +
             "</任务></监控>",
         common},
        {"gb2312 label on GBK bytes", EncodeOrFail(documentIn("gb2312", gbk), "GBK"), gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = XmlDocument::Parse(c.bytes);
        ASSERT_NE(document, nullptr);
        EXPECT_STREQ(document->root().name(), "监控");
        EXPECT_STREQ(document->root().attribute("名称").value(), "首页");
        // In the indented documents a line break stands before <任务>. It makes no node, so the
        // element is the first child there just as in the one-line documents.
        EXPECT_STREQ(document->root().first_child().name(), "任务");
        EXPECT_EQ(TextContent(document->root()), c.text);
    }
}

TEST(XmlDocumentTest, RejectsUnknownOrUnconvertibleEncodings) {
    // The second and third documents end their text in the middle of a character. 0x81 opens a
    // two-byte GBK character, but the "<" after it is no valid second byte; 0x81 0x30 opens a
    // four-byte GB18030 character that the "<" breaks off.
    const std::vector<std::string> documents = {
        "<?xml version=\"1.0\" encoding=\"x-no-such-charset\"?><a>text</a>",
        "<?xml version=\"1.0\" encoding=\"GBK\"?><a>\x81</a>",
        "<?xml version=\"1.0\" encoding=\"GB18030\"?><a>\x81\x30</a>",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        EXPECT_EQ(XmlDocument::Parse(document), nullptr);
    }
}

TEST(XmlDocumentTest, ConvertsOnlyDocumentsDeclaredInAnotherEightBitEncoding) {
    const std::string gbkText = "<?xml version=\"1.0\" encoding=\"GBK\"?><a>首页</a>";
    struct Case {
        const char* what;
        std::string bytes;
        // The expected return value. It is also true where the bytes need no conversion and stay
        // as they are.
        bool converts;
        std::string after;
    };
    const std::string utf16 = "\xFF\xFE" + EncodeOrFail("<a>首页</a>", "UTF-16LE");
    // The mark says the bytes are UTF-8 already. Decoding them as GBK because of the label would
    // garble 首页.
    const std::string bomBeforeGbkLabel = "\xEF\xBB\xBF" + gbkText;
    // In the GBK case the text becomes UTF-8 while the declaration goes on saying GBK, so the
    // label no longer describes the bytes after the call.
    const std::vector<Case> cases = {
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>首页</a>", true,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>首页</a>"},
        {"nothing declared", "<a>首页</a>", true, "<a>首页</a>"},
        {"UTF-16 with BOM", utf16, true, utf16},
        {"byte-order mark wins over the label", bomBeforeGbkLabel, true, bomBeforeGbkLabel},
        {"GBK", EncodeOrFail(gbkText, "GBK"), true, gbkText},
        {"unknown", "<?xml version=\"1.0\" encoding=\"klingon\"?><a/>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.bytes;
        EXPECT_EQ(ConvertDeclaredEncodingToUtf8(bytes), c.converts);
        // What the string holds after a failed conversion is left open, so callers should not rely
        // on it.
        if (c.converts) {
            EXPECT_EQ(bytes, c.after);
        }
    }
}

// Parsing hostile bytes either gives a document or nothing; a document can then be walked.
void ExpectParsesOrRefuses(const std::string& bytes) {
    const auto document = XmlDocument::Parse(bytes);
    // Both results are dropped. The calls are made to visit the nodes and their strings, so that a
    // broken tree shows up as a crash here.
    if (document) {
        TextContent(document->root());
        Serialized(document->root());
    }
}

TEST(XmlDocumentTest, SurvivesHostileInput) {
    // The strings with an explicit length keep their zero bytes, which a plain literal would end
    // at. The others stop inside a construct, or carry broken UTF-8, UTF-16 or GB18030.
    std::vector<std::string> inputs = {
        "",
        "<",
        ">",
        "<?xml",
        "<?xml version=\"1.0\" encoding=\"",
        "<!DOCTYPE",
        "<![CDATA[",
        "<a b=\"",
        "<a>\xC3\x28\xFF\xFE\xED\xA0\x80</a>",
        "<\xFF\xFE/>",
        std::string("\0\0\0\0", 4),
        std::string("<\0a\0", 4),
        "\xFF\xFE<",
        "\xFE\xFF\x00",
        "<?xml version=\"1.0\" encoding=\"GB18030\"?>\xFF\xFF\xFF",
    };
    // The constant seed makes the inputs the same on each run with the same standard library, so
    // the index in a failure message is enough to find the input again.
    std::mt19937 generator(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(1, 512);
    const std::string seed =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><tasks><task><task_name>首页</task_name>"
        "<![CDATA[x]]><!-- c --><?p?></task></tasks>";
    // Each round adds one string of pure noise and one damaged document, 600 inputs on top of the
    // fixed ones. Noise rarely gets past the first tag; the damaged documents reach the code
    // behind it.
    for (int i = 0; i < 300; ++i) {
        std::string noise(length(generator), '\0');
        for (char& c : noise) {
            c = static_cast<char>(byte(generator));
        }
        inputs.push_back(noise);
        std::string mutated = seed;
        // Replaces at most four bytes: a position may be drawn twice, and the new byte may equal
        // the old one.
        for (int flips = 0; flips < 4; ++flips) {
            mutated[generator() % mutated.size()] = static_cast<char>(byte(generator));
        }
        inputs.push_back(mutated);
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectParsesOrRefuses(inputs[i]);
    }
}

TEST(XmlDocumentTest, DeepNestingNeitherRecursesNorFails) {
    // Deep enough that a function calling itself once per level would risk running out of stack,
    // in parsing as well as in TextContent.
    constexpr int kDepth = 100'000;
    std::string open;
    std::string close;
    for (int i = 0; i < kDepth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    const auto closed = XmlDocument::Parse(open + "deep" + close);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(TextContent(closed->root()), "deep");

    EXPECT_EQ(XmlDocument::Parse(open), nullptr);
    // substr(4) drops one "</a>", leaving 99,999 end tags for 100,000 start tags. A single open
    // element at this depth must still be noticed.
    EXPECT_EQ(XmlDocument::Parse(open + "deep" + close.substr(4)), nullptr);
}

TEST(XmlDocumentTest, NeverReadsAnExternalEntity) {
    TempWorkDir workDir;
    const std::string passwd = ReadFile("/etc/passwd");
    // The first line is the text searched for below. An empty search string would be found at
    // position 0 of any result and make the checks meaningless.
    ASSERT_FALSE(passwd.empty());
    const std::string firstLine = passwd.substr(0, passwd.find('\n'));
    // Four ways to point at the file: an entity used in text, the same used in an attribute too, a
    // parameter entity inside the doctype, and the file as external DTD.
    const std::vector<std::string> documents = {
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE x [\n<!ENTITY e SYSTEM \"/etc/passwd\">\n]>\n"
        "<x a=\"&e;\"><y>&e;</y></x>",
        "<!DOCTYPE x [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><x/>",
        "<!DOCTYPE x SYSTEM \"file:///etc/passwd\"><x/>",
    };
    for (const std::string& text : documents) {
        SCOPED_TRACE(text);
        WriteFile("doc.zv", text);
        // Refusing such a document is as good as leaving the entity unexpanded, so a null result
        // is passed over. Load is tried as well because it has a file path at hand, which Parse
        // has not.
        for (const auto& document : {XmlDocument::Parse(text), XmlDocument::Load("doc.zv")}) {
            if (document) {
                EXPECT_EQ(Serialized(document->root()).find(firstLine), std::string::npos);
                EXPECT_EQ(TextContent(document->root()).find(firstLine), std::string::npos);
            }
        }
    }
}

TEST(XmlDocumentTest, NeverExpandsInternalEntities) {
    // Each level names the one before it ten times, so &lol9; stands for 10^9 copies of "lol",
    // about 3 GB, from a document of less than a kilobyte of declarations.
    std::string declarations = "<!ENTITY lol0 \"lol\">";
    for (int level = 1; level < 10; ++level) {
        std::string expansion;
        for (int copy = 0; copy < 10; ++copy) {
            expansion += "&lol" + std::to_string(level - 1) + ";";
        }
        declarations += "<!ENTITY lol" + std::to_string(level) + " \"" + expansion + "\">";
    }
    const std::string document =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [" + declarations + "]><lolz>&lol9;</lolz>";
    const auto parsed = XmlDocument::Parse(document);
    // A refusal passes. An accepted document may keep the reference as its six characters, far
    // below the limit of 1000, while three full levels of expansion would already give 3000.
    if (parsed) {
        EXPECT_LT(Serialized(parsed->root()).size(), 1000u);
        EXPECT_LT(TextContent(parsed->root()).size(), 1000u);
    }
}

}  // namespace
}  // namespace zarvo
