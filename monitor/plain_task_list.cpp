/*
 * Reads a task list in a narrow, plain form of XML in a single pass, without building a tree. The
 * grammar is fixed: an optional declaration, a root, tasks below it and text fields below those.
 * Each reading step moves one shared position forward or returns false, and a false travels up
 * until the whole document is declined with no list. There is no backtracking, so after a false
 * the scanner is of no further use.
 */
#include "monitor/plain_task_list.h"

#include <cstring>

namespace zarvo {

namespace {

// pugixml's white space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Compared by range, so no locale plays a part and bytes of multi-byte UTF-8 characters are not
// letters.
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Names of plain ASCII letters, digits, '_', '-' and '.', not starting with a digit, '-' or '.':
// a subset of the names pugixml reads.
bool IsNameStart(char c) {
    return IsAsciiLetter(c) || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Only `text` is folded, so `lower` must already be in lower case: "UTF-8" matches "utf-8".
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[k]) {
            return false;
        }
    }
    return true;
}

// Walks the bytes once; every step either consumes what it expects or declines the document.
class PlainScanner {
public:
    explicit PlainScanner(std::string_view bytes)
        : m_at(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    std::optional<PlainTaskList> document() {
        // The declaration may be absent, but if present it must be the very first bytes. After
        // white space or a byte order mark the document is declined.
        if (startsWith("<?xml") && !declaration()) {
            return std::nullopt;
        }
        skipSpace();
        std::string_view rootName;
        bool rootEmpty = false;
        // The root may have any name; it is kept only to match the end tag.
        if (!openTag(rootName, rootEmpty)) {
            return std::nullopt;
        }
        PlainTaskList list;
        if (!children(rootName, rootEmpty, [&] { return task(list); })) {
            return std::nullopt;
        }
        skipSpace();
        // Anything but white space after the root, such as a comment or a second element, declines
        // the document.
        if (m_at != m_end) {
            return std::nullopt;
        }
        return list;
    }

private:
    bool startsWith(std::string_view prefix) const {
        // The length is checked first, so memcmp does not read past the end.
        return static_cast<std::size_t>(m_end - m_at) >= prefix.size() &&
               std::memcmp(m_at, prefix.data(), prefix.size()) == 0;
    }

    void skipSpace() {
        while (m_at != m_end && IsSpace(*m_at)) {
            ++m_at;
        }
    }

    // Returns a view into the bytes, or an empty one with nothing consumed when no name starts
    // here.
    std::string_view name() {
        const char* start = m_at;
        if (m_at == m_end || !IsNameStart(*m_at)) {
            return {};
        }
        while (++m_at != m_end && IsNameChar(*m_at)) {
        }
        return {start, static_cast<std::size_t>(m_at - start)};
    }

    // `<?xml` with version, encoding and standalone pseudo-attributes of plain values, each
    // after one space, in double or single quotes; an encoding only when it is UTF-8.
    bool declaration() {
        // Steps over "<?xml", which the caller has matched.
        m_at += 5;
        if (m_at == m_end || *m_at != ' ') {
            return false;
        }
        // Each turn takes one space and one attribute. A second space, or one before "?>", leaves
        // name() empty and declines.
        while (m_at != m_end && *m_at == ' ') {
            ++m_at;
            const std::string_view attribute = name();
            if (attribute != "version" && attribute != "encoding" && attribute != "standalone") {
                return false;
            }
            if (m_end - m_at < 2 || m_at[0] != '=' || (m_at[1] != '"' && m_at[1] != '\'')) {
                return false;
            }
            const char quote = m_at[1];
            m_at += 2;
            const char* value = m_at;
            while (m_at != m_end && (IsNameChar(*m_at) || *m_at == ':')) {
                ++m_at;
            }
            const std::string_view text(value, static_cast<std::size_t>(m_at - value));
            // The value must end with the quote that opened it, so version="1.0' is declined.
            if (m_at == m_end || *m_at != quote || text.empty()) {
                return false;
            }
            ++m_at;
            if (attribute == "encoding" && !EqualsIgnoringAsciiCase(text, "utf-8") &&
                !EqualsIgnoringAsciiCase(text, "utf8")) {
                return false;
            }
        }
        if (!startsWith("?>")) {
            return false;
        }
        m_at += 2;
        return true;
    }

    // `<name>` or `<name/>`.
    bool openTag(std::string_view& tagName, bool& empty) {
        if (m_at == m_end || *m_at != '<') {
            return false;
        }
        ++m_at;
        tagName = name();
        if (tagName.empty() || m_at == m_end) {
            return false;
        }
        if (*m_at == '>') {
            ++m_at;
            empty = false;
            return true;
        }
        if (startsWith("/>")) {
            m_at += 2;
            empty = true;
            return true;
        }
        // Attributes and spaces inside a tag end here: both <task id="1"> and <task > are
        // declined.
        return false;
    }

    // `</name>`, exactly.
    bool closeTag(std::string_view tagName) {
        if (!startsWith("</")) {
            return false;
        }
        m_at += 2;
        // There must be a byte after the name before it is looked at. It has to be '>', so for
        // "task" the end tag </task_name> fails on the '_'.
        if (!startsWith(tagName) || static_cast<std::size_t>(m_end - m_at) <= tagName.size() ||
            m_at[tagName.size()] != '>') {
            return false;
        }
        m_at += tagName.size() + 1;
        return true;
    }

    // The text up to the next '<', as it stands where it holds no reference, no carriage return
    // (both of which pugixml converts) and no zero byte; empty where it is white space alone,
    // which pugixml drops.
    bool text(std::string_view& out) {
        const char* start = m_at;
        const auto* less = static_cast<const char*>(
            std::memchr(m_at, '<', static_cast<std::size_t>(m_end - m_at)));
        // No '<' ahead means the document breaks off inside a field.
        if (!less) {
            return false;
        }
        bool onlySpace = true;
        for (const char* c = start; c != less; ++c) {
            if (*c == '&' || *c == '\r' || *c == '\0') {
                return false;
            }
            onlySpace = onlySpace && IsSpace(*c);
        }
        m_at = less;
        // White space around other characters is kept: " a " stays three characters long.
        out = onlySpace ? std::string_view() : std::string_view(start, less - start);
        return true;
    }

    // The children of the element `tagName` just opened, each read by `readChild`, with white
    // space between them, up to the element's end tag.
    template <typename ReadChild>
    bool children(std::string_view tagName, bool empty, ReadChild readChild) {
        if (empty) {
            return true;
        }
        // Ends for any input, since a child that was read has consumed at least its tag and one
        // that was not ends the loop.
        for (;;) {
            skipSpace();
            if (startsWith("</")) {
                return closeTag(tagName);
            }
            if (!readChild()) {
                return false;
            }
        }
    }

    bool task(PlainTaskList& list) {
        std::string_view taskName;
        bool taskEmpty = false;
        if (!openTag(taskName, taskEmpty) ||
            !children(taskName, taskEmpty, [&] { return field(list); })) {
            return false;
        }
        // Stores the running total of fields, so it must follow the children. Tasks with 2 and 3
        // recognised fields give 2 and 5: the second task owns fields 2 to 4. A task without such
        // fields repeats the previous total and still counts.
        list.taskEnds.push_back(list.fields.size());
        return true;
    }

    bool field(PlainTaskList& list) {
        std::string_view fieldName;
        bool fieldEmpty = false;
        if (!openTag(fieldName, fieldEmpty)) {
            return false;
        }
        std::string_view value;
        // A field holds text only: a child element, comment or CDATA section also starts with '<',
        // and closeTag then refuses it. <name/> gives an empty value.
        if (!fieldEmpty && !(text(value) && closeTag(fieldName))) {
            return false;
        }
        // An unknown field is checked like the others and then dropped. A repeated one is added
        // again, in document order.
        if (const auto kind = TaskFieldNamed(fieldName)) {
            list.fields.push_back({.kind = *kind, .text = value});
        }
        return true;
    }

    const char* m_at;
    const char* m_end;
};

}  // namespace

// The match is exact, including case.
std::optional<TaskField> TaskFieldNamed(std::string_view name) {
    if (name == "task_name") {
        return TaskField::Name;
    }
    if (name == "task_id") {
        return TaskField::Id;
    }
    if (name == "last_resp_result") {
        return TaskField::Result;
    }
    return std::nullopt;
}

// No value means only that the bytes leave the plain form; they may still be well-formed XML.
std::optional<PlainTaskList> ReadPlainTaskList(std::string_view bytes) {
    return PlainScanner(bytes).document();
}

}  // namespace zarvo
