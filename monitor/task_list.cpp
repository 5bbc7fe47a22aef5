#include "monitor/task_list.h"

#include "monitor/xml_document.h"

#include <cstring>

namespace zarvo {

std::string FailureAlertText(const std::string& taskName) {
    return std::string(kAlertPrefix) + taskName + kAlertSuffix;
}

namespace {

bool NameIs(pugi::xml_node node, const char* name) {
    return std::strcmp(node.name(), name) == 0;
}

// Reads one task element. The alert for a failing task goes out as soon as its result field
// is met, so it names the task as far as it has been read.
void ReadTask(pugi::xml_node element, TaskListSink& sink) {
    task record;
    TaskImage image = kImageTask;
    for (pugi::xml_node field : element.children()) {
        if (field.type() != pugi::node_element) {
            continue;
        }
        if (NameIs(field, "task_name")) {
            record.name = TextContent(field);
        } else if (NameIs(field, "task_id")) {
            record.id = TextContent(field);
        } else if (NameIs(field, "last_resp_result") && TextContent(field) == "0") {
            image = kImageFailed;
            sink.alert(FailureAlertText(record.name));
        }
    }
    sink.taskRead(record, image);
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
