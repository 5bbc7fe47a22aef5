// Loading of downloaded XML documents into a DOM that the task-list and report readers walk.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// Where the text that opens an element is kept. As in any DOM, in a text node of its own; or in
// the element's own value, which spares a node for every field of a document read field by
// field, such as a list of thousands of tasks. Text after a child stays a node either way, and
// TextContent reads both layouts alike.
enum class XmlTextLayout { TextNodes, TextInElement };

// A document's bytes as read from its file, with one spare byte after them for the parser.
struct DocumentBytes {
    std::unique_ptr<char[]> data;
    std::size_t length = 0;

    std::string_view view() const { return {data.get(), length}; }
};

// The whole of `fileName` in one piece; nullopt when it is missing, unreadable or empty.
std::optional<DocumentBytes> ReadDocumentBytes(const std::string& fileName);

// A parsed document together with the buffer its strings live in.
class XmlDocument {
public:
    // Loads `fileName`. Returns null when the file is missing, empty, not well-formed XML, in an
    // encoding that cannot be converted, or has no document element.
    static std::unique_ptr<XmlDocument> Load(const std::string& fileName,
                                             XmlTextLayout layout = XmlTextLayout::TextNodes);

    // Parses a document held in memory; same rules as Load.
    static std::unique_ptr<XmlDocument> Parse(std::string bytes,
                                              XmlTextLayout layout = XmlTextLayout::TextNodes);
    // The same for bytes read from a file, parsed where they lie unless they must be converted.
    static std::unique_ptr<XmlDocument> Parse(DocumentBytes bytes,
                                              XmlTextLayout layout = XmlTextLayout::TextNodes);

    pugi::xml_node root() const { return m_document.document_element(); }

private:
    XmlDocument() = default;
    // Parses the `length` bytes at `bytes` in place; `bytes` holds one more byte. `converted`
    // says the bytes were converted to UTF-8 from the encoding they declare.
    static std::unique_ptr<XmlDocument> ParseInPlace(std::unique_ptr<char[]> bytes,
                                                     std::size_t length, bool converted,
                                                     XmlTextLayout layout);

    std::unique_ptr<char[]> m_buffer;  // the document's strings live in it
    pugi::xml_document m_document;
};

// The text of a node and of all its descendants (text and CDATA sections, and text kept in
// elements) in document order. Walks iteratively, so deeply nested documents cannot exhaust the
// stack.
std::string TextContent(pugi::xml_node node);

// Converts a document's bytes to UTF-8 when its declaration names another 8-bit encoding
// (gb2312, gbk, gb18030, ...). Documents in UTF-8, or starting with a byte-order mark, are
// returned unchanged. Returns false when the named encoding is unknown or the bytes do not
// convert.
bool ConvertDeclaredEncodingToUtf8(std::string& bytes);

}  // namespace zarvo
