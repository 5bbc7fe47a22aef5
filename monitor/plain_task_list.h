// A fast reader for the plain shape that nearly every task list has: an optional UTF-8
// declaration, then elements holding elements holding text, with nothing else in between but
// white space. It reads the bytes once, without building a DOM. Whatever it is not sure of (a
// comment, an attribute, a reference, a carriage return, CDATA, another encoding, a mismatched
// end tag, ...) it declines, and the DOM reader decides about the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zarvo {

// The fields of a task that the task-list reader looks at.
enum class TaskField : std::uint8_t { Name, Id, Result };

// What the plain reader found, in document order; its texts point into the bytes it read.
struct PlainTaskList {
    struct Field {
        TaskField kind;
        std::string_view text;  // as pugixml would give it: white space alone reads as empty
    };
    std::vector<Field> fields;          // of all tasks, one after another
    std::vector<std::size_t> taskEnds;  // per task, the end of its fields in `fields`
};

// The task list in `bytes` when they have the plain shape of a whole document; else nullopt.
// A document it accepts, pugixml accepts with the same tasks and texts.
std::optional<PlainTaskList> ReadPlainTaskList(std::string_view bytes);

// The field a child element of a task stands for, by its exact name; nullopt for any other.
std::optional<TaskField> TaskFieldNamed(std::string_view name);

}  // namespace zarvo
