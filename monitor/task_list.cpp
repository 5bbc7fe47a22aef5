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

enum class Field { Other, Name, Id, Result };

// Exact, case-sensitive names; most other fields differ from them in length, which the
// comparison checks first.
Field FieldOf(std::string_view name) {
    if (name == "task_name") {
        return Field::Name;
    }
    if (name == "task_id") {
        return Field::Id;
    }
    return name == "last_resp_result" ? Field::Result : Field::Other;
}

bool IsText(pugi::xml_node node) {
    const pugi::xml_node_type type = node.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// The text of `field` when its only child is a text node, as the usual field has it; else
// null. A node with a child is an element: of the named nodes an element may hold, a processing
// instruction has none.
const char* OnlyText(pugi::xml_node field) {
    const pugi::xml_node only = field.first_child();
    return !only.next_sibling() && IsText(only) ? only.value() : nullptr;
}

bool IsElement(pugi::xml_node node) {
    return node.type() == pugi::node_element;
}

// Gives the field's text to `text`; leaves it when the field is no element.
void AssignText(pugi::xml_node field, std::string& text) {
    if (const char* only = OnlyText(field)) {
        text.assign(only);
    } else if (IsElement(field)) {
        text = TextContent(field);
    }
}

bool IsFailedResult(pugi::xml_node field) {
    if (const char* only = OnlyText(field)) {
        return only[0] == '0' && only[1] == '\0';
    }
    return IsElement(field) && TextContent(field) == "0";
}

// Reads one task element. The alert for a failing task goes out as soon as its result field
// is met, so it names the task as far as it has been read.
void ReadTask(pugi::xml_node element, TaskListSink& sink) {
    task record;
    TaskImage image = kImageTask;
    for (pugi::xml_node field = element.first_child(); field; field = field.next_sibling()) {
        switch (FieldOf(field.name())) {
            case Field::Name:
                AssignText(field, record.name);
                break;
            case Field::Id:
                AssignText(field, record.id);
                break;
            case Field::Result:
                if (IsFailedResult(field)) {
                    image = kImageFailed;
                    sink.alert(FailureAlertText(record.name));
                }
                break;
            case Field::Other:
                break;
        }
    }
    sink.taskRead(std::move(record), image);
}

}  // namespace

int ReadTaskList(const std::string& fileName, TaskListSink& sink) {
    return ReadTaskList(XmlDocument::Load(fileName).get(), sink);
}

int ReadTaskList(const XmlDocument* document, TaskListSink& sink) {
    if (!document) {
        return 1;
    }
    for (pugi::xml_node child = document->root().first_child(); child;
         child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            ReadTask(child, sink);
        }
    }
    return 0;
}

FetchResult JudgeTaskListAnswer(FetchResult answer, bool holdsTaskList) {
    if (answer.ok() && !holdsTaskList) {
        answer.outcome = FetchOutcome::Rejected;
    }
    return answer;
}

}  // namespace zarvo
