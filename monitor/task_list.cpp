#include "monitor/task_list.h"

#include "monitor/xml_document.h"

#include <string_view>
#include <utility>

namespace zarvo {

std::string FailureAlertText(const std::string& taskName) {
    return std::string(kAlertPrefix) + taskName + kAlertSuffix;
}

TrText FailureAlert(const std::string& taskName) {
    return ZARVO_TR("TaskList", "请注意：名称为 【%1】 的监控项目出现异常，请检查！").arg(taskName);
}

namespace {

// Reads one task element. The alert for a failing task goes out as soon as its result field
// is met, so it names the task as far as it has been read.
void ReadTask(pugi::xml_node element, TaskListSink& sink) {
    task record;
    TaskImage image = kImageTask;
    for (pugi::xml_node field : element.children()) {
        if (field.type() != pugi::node_element) {
            continue;
        }
        // Exact names; most fields differ in length, which the comparison checks first.
        const std::string_view name = field.name();
        if (name == "task_name") {
            record.name = TextContent(field);
        } else if (name == "task_id") {
            record.id = TextContent(field);
        } else if (name == "last_resp_result" && TextContent(field) == "0") {
            image = kImageFailed;
            sink.alert(FailureAlertText(record.name));
        }
    }
    sink.taskRead(std::move(record), image);
}

}  // namespace

int ReadTaskList(const std::string& fileName, TaskListSink& sink) {
    const auto document = XmlDocument::Load(fileName);
    if (!document) {
        return 1;
    }
    for (pugi::xml_node child : document->root().children()) {
        if (child.type() == pugi::node_element) {
            ReadTask(child, sink);
        }
    }
    return 0;
}

}  // namespace zarvo
