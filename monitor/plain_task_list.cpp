/*
 * Reads a task list in one forward pass, with a small recursive-descent scanner that moves a
 * single cursor. The root's children are read as tasks and their children as fields, through one
 * shared loop that also checks the end tags. The first mismatch returns false through all levels
 * and ends as nullopt, without backing up or keeping a partial list. Accepted texts are views into
 * the input, so the caller must keep those bytes alive as long as the result.
 */
#include "monitor/plain_task_list.h"

#include <cstring>

namespace zarvo {

namespace {

// pugixml's white space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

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

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    // Only `text` is folded to lower case, so `lower` must be given in lower case already.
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
        : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::optional<PlainTaskList> document() {
        // A declaration may be absent, but one that starts must be readable. It must also be at
        // the very first byte: after leading white space it reaches openTag(), which declines the
        // '?'.
        if (startsWith("<?xml") && !declaration()) {
            return std::nullopt;
        }
        skipSpace();
        std::string_view rootName;
        bool rootEmpty = false;
        if (!openTag(rootName, rootEmpty)) {
            return std::nullopt;
        }
        PlainTaskList list;
        // The names of the root and of the tasks are not compared with anything; only their
        // nesting and end tags matter.
        if (!children(rootName, rootEmpty, [&] { return task(list); })) {
            return std::nullopt;
        }
        skipSpace();
        // Anything but white space after the root, such as a second root or a comment, declines
        // the whole document.
        if (at_ != end_) {
            return std::nullopt;
        }
        return list;
    }

private:
    bool startsWith(std::string_view prefix) const {
        // The length test comes first so that memcmp stays within the remaining bytes.
        return static_cast<std::size_t>(end_ - at_) >= prefix.size() &&
               std::memcmp(at_, prefix.data(), prefix.size()) == 0;
    }

    void skipSpace() {
        while (at_ != end_ && IsSpace(*at_)) {
            ++at_;
        }
    }

    std::string_view name() {
        const char* start = at_;
        // An empty view means that no name starts here, and the cursor has not moved.
        if (at_ == end_ || !IsNameStart(*at_)) {
            return {};
        }
        while (++at_ != end_ && IsNameChar(*at_)) {
        }
        return {start, static_cast<std::size_t>(at_ - start)};
    }

    // `<?xml` with version, encoding and standalone pseudo-attributes of plain values, each
    // after one space, in double or single quotes; an encoding only when it is UTF-8.
    bool declaration() {
        // Skips the five bytes of `<?xml`, which document() has already matched.
        at_ += 5;
        if (at_ == end_ || *at_ != ' ') {
            return false;
        }
        // Each turn takes exactly one space. A second space, or one before `?>`, makes name()
        // return an empty view, which matches none of the three attributes and declines the
        // document.
        while (at_ != end_ && *at_ == ' ') {
            ++at_;
            const std::string_view attribute = name();
            if (attribute != "version" && attribute != "encoding" && attribute != "standalone") {
                return false;
            }
            if (end_ - at_ < 2 || at_[0] != '=' || (at_[1] != '"' && at_[1] != '\'')) {
                return false;
            }
            const char quote = at_[1];
            at_ += 2;
            const char* value = at_;
            // The value ends at the first character outside this set, which must then be the
            // opening quote character again. `1.0` and `UTF-8` pass; a blank inside the quotes
            // does not.
            while (at_ != end_ && (IsNameChar(*at_) || *at_ == ':')) {
                ++at_;
            }
            const std::string_view text(value, static_cast<std::size_t>(at_ - value));
            if (at_ == end_ || *at_ != quote || text.empty()) {
                return false;
            }
            ++at_;
            if (attribute == "encoding" && !EqualsIgnoringAsciiCase(text, "utf-8") &&
                !EqualsIgnoringAsciiCase(text, "utf8")) {
                return false;
            }
        }
        if (!startsWith("?>")) {
            return false;
        }
        at_ += 2;
        return true;
    }

    // `<name>` or `<name/>`.
    bool openTag(std::string_view& tagName, bool& empty) {
        if (at_ == end_ || *at_ != '<') {
            return false;
        }
        ++at_;
        tagName = name();
        // The end test guards the read of *at_ below. A name followed by a space, as before an
        // attribute, matches neither ending and is declined.
        if (tagName.empty() || at_ == end_) {
            return false;
        }
        if (*at_ == '>') {
            ++at_;
            empty = false;
            return true;
        }
        if (startsWith("/>")) {
            at_ += 2;
            empty = true;
            return true;
        }
        return false;
    }

    // `</name>`, exactly.
    bool closeTag(std::string_view tagName) {
        if (!startsWith("</")) {
            return false;
        }
        at_ += 2;
        // The size test uses <= because one more byte must follow the name for '>'. Checking that
        // byte also stops a prefix from matching: for `task`, the end tag `</tasks>` fails at the
        // 's'.
        if (!startsWith(tagName) || static_cast<std::size_t>(end_ - at_) <= tagName.size() ||
            at_[tagName.size()] != '>') {
            return false;
        }
        at_ += tagName.size() + 1;
        return true;
    }

    // The text up to the next '<', as it stands where it holds no reference, no carriage return
    // (both of which pugixml converts) and no zero byte; empty where it is white space alone,
    // which pugixml drops.
    bool text(std::string_view& out) {
        const char* start = at_;
        const auto* less =
            static_cast<const char*>(std::memchr(at_, '<', static_cast<std::size_t>(end_ - at_)));
        // With no '<' left the element cannot be closed.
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
        // The cursor stops on the '<' itself, where closeTag() expects to begin.
        at_ = less;
        out = onlySpace ? std::string_view() : std::string_view(start, less - start);
        return true;
    }

    // The children of the element `tagName` just opened, each read by `readChild`, with white
    // space between them, up to the element's end tag.
    template <typename ReadChild>
    bool children(std::string_view tagName, bool empty, ReadChild readChild) {
        // `<name/>` has no end tag, so looking for one would consume the parent's.
        if (empty) {
            return true;
        }
        for (;;) {
            // Stray text between children is declined because openTag() then finds no '<'. The
            // loop ends on truncated input too: at the end of the bytes both the end-tag test and
            // readChild() fail.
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
        // Recorded after the task's fields, so a task's fields run from the previous entry, or 0
        // for the first task, up to its own. Tasks with 3 and 2 known fields give 3 and 5; a task
        // without known fields repeats the previous end.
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
        // A field holds text only: a nested element stops text() at its '<', and closeTag() then
        // fails. `<task_id/>` skips both steps and keeps an empty value.
        if (!fieldEmpty && !(text(value) && closeTag(fieldName))) {
            return false;
        }
        // A field with another name has been checked for shape like the rest but is not stored. A
        // repeated known field is stored each time, in document order.
        if (const auto kind = TaskFieldNamed(fieldName)) {
            list.fields.push_back({.kind = *kind, .text = value});
        }
        return true;
    }

    // Never passes end_: each step forward follows a check that the bytes are there.
    const char* at_;
    const char* end_;
};

}  // namespace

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

std::optional<PlainTaskList> ReadPlainTaskList(std::string_view bytes) {
    return PlainScanner(bytes).document();
}

}  // namespace zarvo
