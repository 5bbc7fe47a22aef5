#include "monitor/xml_document.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zarvo {

namespace {

// Comments and processing instructions are nodes of the DOM; white-space-only text between
// elements is not (pugixml drops it unless parse_ws_pcdata is given). No DTD is read and no
// external entity is ever loaded: pugixml knows none.
// pugixml silently drops text outside the document element and accepts an XML declaration or
// a DOCTYPE anywhere at the top level. Parsing as a fragment, with declarations and DOCTYPEs
// kept as nodes, leaves all of them in the tree, so IsWholeDocument can refuse such documents.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                 pugi::parse_declaration | pugi::parse_doctype |
                                 pugi::parse_fragment;

// pugixml keeps the text that opens an element in the element itself only where the element has
// a parent, so text outside the document element stays a node that IsWholeDocument refuses.
unsigned ParseFlags(XmlTextLayout layout) {
    return layout == XmlTextLayout::TextInElement ? kParseFlags | pugi::parse_embed_pcdata
                                                  : kParseFlags;
}

bool StartsWithByteOrderMark(std::string_view bytes) {
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    return starts("\xEF\xBB\xBF") || starts("\xFF\xFE") || starts("\xFE\xFF");
}

// Whether pugixml would read the bytes as UTF-16 or UTF-32: a byte-order mark of either, or a
// zero byte among the first two, which no UTF-8 document starts with.
bool IsWideEncoded(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        return true;
    }
    return (!bytes.empty() && bytes[0] == '\0') || (bytes.size() > 1 && bytes[1] == '\0');
}

std::string ToLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value of encoding="..." in the XML declaration, lower-cased; empty when there is none.
// Only "<?xml" followed by white space starts a declaration; "<?xml-stylesheet ...?>" and the
// like are processing instructions whose pseudo-attributes say nothing about the encoding.
std::string DeclaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml" || bytes.size() < 6 ||
        std::string_view(" \t\r\n").find(bytes[5]) == std::string_view::npos) {
        return {};
    }
    const auto end = bytes.find("?>");
    const std::string_view declaration = bytes.substr(0, end);
    auto at = declaration.find("encoding");
    if (at == std::string_view::npos) {
        return {};
    }
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos) {
        return {};
    }
    const char quote = declaration[at];
    const auto close = declaration.find(quote, at + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return ToLower(std::string(declaration.substr(at + 1, close - at - 1)));
}

bool IsUtf8Family(const std::string& encoding) {
    return encoding.empty() || encoding == "utf-8" || encoding == "utf8" ||
           encoding == "us-ascii" || encoding == "ascii" || encoding == "utf-16" ||
           encoding == "utf-16le" || encoding == "utf-16be";
}

// GB2312 and GBK are subsets of GB18030, which also maps every byte sequence GBK servers emit.
std::string IconvName(const std::string& encoding) {
    if (encoding == "gb2312" || encoding == "gbk" || encoding == "gb18030" || encoding == "cp936") {
        return "GB18030";
    }
    return encoding;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid()) {
            iconv_close(m_handle);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_handle; }

private:
    iconv_t m_handle;
};

bool ConvertToUtf8(const std::string& from, std::string& bytes) {
    Iconv converter("UTF-8", from.c_str());
    if (!converter.valid()) {
        return false;
    }
    std::string output(bytes.size() * 2 + 16, '\0');
    char* in = bytes.data();
    size_t inLeft = bytes.size();
    size_t written = 0;
    while (inLeft > 0) {
        char* out = output.data() + written;
        size_t outLeft = output.size() - written;
        const size_t result = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        written = output.size() - outLeft;
        if (result == static_cast<size_t>(-1)) {
            if (errno != E2BIG) {
                return false;
            }
            output.resize(output.size() * 2);
        }
    }
    output.resize(written);
    bytes = std::move(output);
    return true;
}

// A document is only accepted when pugixml parsed all of it and its top level holds exactly
// one element, no text, an XML declaration only at the very start and at most one DOCTYPE
// before the element.
bool IsWholeDocument(const pugi::xml_parse_result& result, const pugi::xml_document& document) {
    if (!result || !document.document_element()) {
        return false;
    }
    int elements = 0;
    int doctypes = 0;
    for (pugi::xml_node child : document.children()) {
        switch (child.type()) {
            case pugi::node_element:
                ++elements;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                return false;  // text outside the document element
            case pugi::node_declaration:
                if (child != document.first_child()) {
                    return false;
                }
                break;
            case pugi::node_doctype:
                if (elements > 0 || ++doctypes > 1) {
                    return false;
                }
                break;
            default:
                break;
        }
    }
    return elements == 1;
}

// The declared encoding the bytes are to be converted from before parsing; empty when they are
// parsed as they stand (a byte-order mark, or UTF-8, ASCII or UTF-16 declared or implied).
std::string EncodingToConvert(std::string_view bytes) {
    if (StartsWithByteOrderMark(bytes)) {
        return {};
    }
    std::string encoding = DeclaredEncoding(bytes);
    return IsUtf8Family(encoding) ? std::string() : encoding;
}

enum class Conversion { Unchanged, Converted, Failed };

Conversion ConvertDeclaredEncoding(std::string& bytes) {
    const std::string encoding = EncodingToConvert(bytes);
    if (encoding.empty()) {
        return Conversion::Unchanged;
    }
    return ConvertToUtf8(IconvName(encoding), bytes) ? Conversion::Converted : Conversion::Failed;
}

}  // namespace

bool ConvertDeclaredEncodingToUtf8(std::string& bytes) {
    return ConvertDeclaredEncoding(bytes) != Conversion::Failed;
}

std::optional<DocumentBytes> ReadDocumentBytes(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(fileName, sizeError);
    if (sizeError) {
        return std::nullopt;
    }
    // Read in one piece into memory that is not cleared first, with a spare byte for the line
    // end ParseInPlace may append.
    DocumentBytes bytes{.data = std::make_unique_for_overwrite<char[]>(size + 1)};
    file.read(bytes.data.get(), static_cast<std::streamsize>(size));
    bytes.length = static_cast<std::size_t>(file.gcount());
    if (bytes.length == 0) {
        return std::nullopt;
    }
    return bytes;
}

std::unique_ptr<XmlDocument> XmlDocument::Load(const std::string& fileName, XmlTextLayout layout) {
    std::optional<DocumentBytes> bytes = ReadDocumentBytes(fileName);
    return bytes ? Parse(std::move(*bytes), layout) : nullptr;
}

// Only bytes in another 8-bit encoding take the way through a converted copy.
std::unique_ptr<XmlDocument> XmlDocument::Parse(DocumentBytes bytes, XmlTextLayout layout) {
    if (!EncodingToConvert(bytes.view()).empty()) {
        return Parse(std::string(bytes.view()), layout);
    }
    return ParseInPlace(std::move(bytes.data), bytes.length, false, layout);
}

std::unique_ptr<XmlDocument> XmlDocument::Parse(std::string bytes, XmlTextLayout layout) {
    if (bytes.empty()) {
        return nullptr;
    }
    const Conversion conversion = ConvertDeclaredEncoding(bytes);
    if (conversion == Conversion::Failed) {
        return nullptr;
    }
    auto buffer = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    return ParseInPlace(std::move(buffer), bytes.size(), conversion == Conversion::Converted,
                        layout);
}

std::unique_ptr<XmlDocument> XmlDocument::ParseInPlace(std::unique_ptr<char[]> bytes,
                                                       std::size_t length, bool converted,
                                                       XmlTextLayout layout) {
    std::unique_ptr<XmlDocument> document(new XmlDocument);
    // Converted text is UTF-8 whatever its declaration still says, and so is anything that is
    // not in a 16- or 32-bit encoding, which is left to pugixml's detection.
    auto encoding = pugi::encoding_auto;
    std::size_t size = length;
    if (converted || !IsWideEncoded(std::string_view(bytes.get(), length))) {
        encoding = pugi::encoding_utf8;
        // pugixml sets the last byte of a UTF-8 buffer aside while parsing it in place, so text
        // there (as in "<a/>x") would be dropped instead of refused. A trailing newline, which
        // any document may end with, keeps every byte of the document in view.
        bytes[size++] = '\n';
    }
    document->m_buffer = std::move(bytes);
    const pugi::xml_parse_result result = document->m_document.load_buffer_inplace(
        document->m_buffer.get(), size, ParseFlags(layout), encoding);
    if (!IsWholeDocument(result, document->m_document)) {
        return nullptr;
    }
    return document;
}

namespace {

bool IsTextNode(pugi::xml_node_type type) {
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// What a node holds of the text itself: a text node its text, an element the text that opens it
// where the document keeps that in the element (and nothing otherwise), any other node nothing.
const char* OwnText(pugi::xml_node node) {
    const pugi::xml_node_type type = node.type();
    return IsTextNode(type) || type == pugi::node_element ? node.value() : "";
}

}  // namespace

std::string TextContent(pugi::xml_node node) {
    const pugi::xml_node first = node.first_child();
    // Text nodes and most fields hold their text alone: in themselves, or in one text node.
    if (!first) {
        return OwnText(node);
    }
    if (!first.next_sibling() && IsTextNode(first.type()) && !*OwnText(node)) {
        return first.value();
    }
    std::string text = OwnText(node);
    pugi::xml_node current = first;
    while (current && current != node) {
        text += OwnText(current);
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current != node && !current.next_sibling()) {
            current = current.parent();
        }
        if (current != node) {
            current = current.next_sibling();
        }
    }
    return text;
}

}  // namespace zarvo
