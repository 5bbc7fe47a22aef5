// Loading a downloaded document: the encoding named in its declaration converted to UTF-8, then
// the DOM checks that refuse anything but one whole document, then the text of its nodes.
#include "fuzz/fuzz_support.h"
#include "monitor/xml_document.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using zarvo::fuzz::Check;

// Collects the text and CDATA of every node below the one traversed, and the text elements keep
// in themselves, in document order.
class TextCollector : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata ||
            node.type() == pugi::node_element) {
            text += node.value();
        }
        return true;
    }
    std::string text;
};

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes) {
    std::size_t k = 0;
    while (k < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[k]);
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead < 0x80) {
            ++k;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (bytes.size() - k < length) {
            return false;
        }
        for (std::size_t n = 1; n < length; ++n) {
            const auto next = static_cast<unsigned char>(bytes[k + n]);
            if (next < (n == 1 ? low : 0x80) || next > (n == 1 ? high : 0xBF)) {
                return false;
            }
        }
        k += length;
    }
    return true;
}

// The text of `node` and everything below it, by a walk that shares no code with TextContent.
std::string WalkedText(pugi::xml_node node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        return node.value();
    }
    TextCollector collector;
    if (node.type() == pugi::node_element) {
        collector.text = node.value();
    }
    node.traverse(collector);
    return collector.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(zarvo::fuzz::BytesOf(data, size));

    std::string converted = bytes;
    const bool convertible = zarvo::ConvertDeclaredEncodingToUtf8(converted);
    if (convertible && converted != bytes) {
        Check(IsValidUtf8(converted), "a converted document is not valid UTF-8");
    }

    const auto document = zarvo::XmlDocument::Parse(bytes);
    if (!document) {
        return 0;
    }
    Check(convertible, "a document whose encoding does not convert was accepted");
    const pugi::xml_node root = document->root();
    Check(root.type() == pugi::node_element, "an accepted document has no document element");

    Check(zarvo::TextContent(root) == WalkedText(root),
          "TextContent of the document element differs from a walk over the tree");
    for (pugi::xml_node child : root.children()) {
        Check(zarvo::TextContent(child) == WalkedText(child),
              "TextContent of a child differs from a walk over its subtree");
    }

    // Kept in the elements, the same text reads the same.
    const auto inElements = zarvo::XmlDocument::Parse(bytes, zarvo::XmlTextLayout::TextInElement);
    Check(inElements != nullptr, "a document was refused with its text kept in its elements");
    Check(zarvo::TextContent(inElements->root()) == zarvo::TextContent(root),
          "the text of a document depends on where its elements keep it");
    Check(WalkedText(inElements->root()) == WalkedText(root),
          "a walk finds other text where the elements keep it");
    return 0;
}
