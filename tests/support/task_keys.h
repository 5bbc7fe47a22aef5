// The program's task keys (TaskKeyOf) for tests and tools that open a history store of their own.
#pragma once

#include "history/history_store.h"
#include "monitor/task_list.h"

#include <string>
#include <string_view>

namespace zarvo::test {

inline history::TaskKeyRule TaskKeys() {
    return [](std::string_view taskId, std::string_view name) {
        return TaskKeyOf({.name = std::string(name), .id = std::string(taskId)});
    };
}

}  // namespace zarvo::test
