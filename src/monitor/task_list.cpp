#include "monitor/task_list.h"

#include "monitor/xml_document.h"
#include "text/shown_name.h"

#include <optional>
#include <string_view>
#include <utility>

namespace zarvo {

std::string TaskKeyOf(const task& record) {
    // A control character keeps names apart from ids.
    return record.id.empty() ? '\x1f' + record.name : record.id;
}

TrText FailureAlert(const std::string& taskName) {
    // The service's name must not reorder the fixed words around it.
    return ZARVO_TR("TaskList", "请注意：名称为 【%1】 的监控项目出现异常，请检查！")
        .arg(ShownName(taskName));
}

std::string FailureAlertText(const std::string& taskName) {
    return FailureAlert(taskName).str();
}

namespace {

enum class Field { Other, Name, Id, Result };

// Whether the element name `name` starts with `prefix`. Compared in line and stopped at the
// first difference: the reader asks this of every field of every task.
bool StartsWith(const char* name, std::string_view prefix) {
    for (const char c : prefix) {
        if (*name++ != c) {
            return false;
        }
    }
    return true;
}

bool NameIs(const char* name, std::string_view wanted) {
    return StartsWith(name, wanted) && name[wanted.size()] == '\0';
}

// Exact, case-sensitive names. The part they share is compared once, so a field of another name
// ("task_type", "frequency", ...) is mostly told apart by its first byte or two.
Field FieldOf(const char* name) {
    if (StartsWith(name, "task_")) {
        const char* rest = name + std::string_view("task_").size();
        if (NameIs(rest, "name")) {
            return Field::Name;
        }
        return NameIs(rest, "id") ? Field::Id : Field::Other;
    }
    return NameIs(name, "last_resp_result") ? Field::Result : Field::Other;
}

bool IsElement(pugi::xml_node node) {
    return node.type() == pugi::node_element;
}

// The text of an element field that holds text alone, as the usual field does; else null. The
// task list keeps such text in the element itself; a document loaded with text nodes has it in
// the one child. Of the named nodes a field may be, only an element has children.
const char* OnlyText(pugi::xml_node field) {
    const pugi::xml_node only = field.first_child();
    if (!only) {
        return IsElement(field) ? field.value() : nullptr;
    }
    const pugi::xml_node_type type = only.type();
    const bool isText = type == pugi::node_pcdata || type == pugi::node_cdata;
    return isText && !only.next_sibling() && !*field.value() ? only.value() : nullptr;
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
    for (pugi::xml_node field = element.first_child();; field = field.next_sibling()) {
        // Every call into pugixml counts here, so the end of the children is asked for only
        // where the node has no name: the null node after the last child has none, and neither
        // have text and comments.
        const char* name = field.name();
        if (*name == '\0') {
            if (!field) {
                break;
            }
            continue;
        }
        switch (FieldOf(name)) {
            case Field::Name:
                AssignText(field, record.name);
                break;
            case Field::Id:
                AssignText(field, record.id);
                break;
            case Field::Result:
                if (IsFailedResult(field)) {
                    image = kImageFailed;
                    sink.alert(record.name);
                }
                break;
            case Field::Other:
                break;
        }
    }
    sink.taskRead(std::move(record), image);
}

}  // namespace

TaskListDocument::TaskListDocument(std::unique_ptr<XmlDocument> dom) : m_dom(std::move(dom)) {}
TaskListDocument::~TaskListDocument() = default;

std::unique_ptr<TaskListDocument> TaskListDocument::Load(const std::string& fileName) {
    std::optional<DocumentBytes> bytes = ReadDocumentBytes(fileName);
    if (!bytes) {
        return nullptr;
    }
    std::unique_ptr<XmlDocument> dom =
        XmlDocument::Parse(std::move(*bytes), XmlTextLayout::TextInElement);
    if (!dom) {
        return nullptr;
    }
    return std::unique_ptr<TaskListDocument>(new TaskListDocument(std::move(dom)));
}

void TaskListDocument::read(TaskListSink& sink) const {
    ReadTaskList(m_dom.get(), sink);
}

std::size_t TaskListDocument::taskCount() const {
    std::size_t count = 0;
    for (pugi::xml_node child = m_dom->root().first_child(); child; child = child.next_sibling()) {
        count += child.type() == pugi::node_element ? 1 : 0;
    }
    return count;
}

namespace {

// Collects what the reader finds into the contents.
class ContentsSink : public TaskListSink {
public:
    explicit ContentsSink(TaskListContents& contents) : m_contents(contents) {}
    void alert(const std::string& taskName) override {
        m_contents.alerts.push_back({.task = m_contents.tasks.size(), .taskName = taskName});
    }
    void taskRead(task record, TaskImage image) override {
        m_contents.tasks.push_back(std::move(record));
        m_contents.images.push_back(image);
    }

private:
    TaskListContents& m_contents;
};

}  // namespace

std::optional<TaskListContents> ReadTaskListContents(const std::string& fileName,
                                                     std::size_t maxTasks) {
    const std::unique_ptr<TaskListDocument> document = TaskListDocument::Load(fileName);
    if (!document) {
        return std::nullopt;
    }
    TaskListContents contents;
    const std::size_t count = document->taskCount();
    if (count > maxTasks) {
        contents.tooManyTasks = true;
        return contents;
    }
    contents.tasks.reserve(count);
    contents.images.reserve(count);
    ContentsSink sink(contents);
    document->read(sink);
    return contents;
}

int ReadTaskList(const std::string& fileName, TaskListSink& sink) {
    return ReadTaskList(TaskListDocument::Load(fileName).get(), sink);
}

int ReadTaskList(const TaskListDocument* document, TaskListSink& sink) {
    if (!document) {
        return 1;
    }
    document->read(sink);
    return 0;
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

FetchResult JudgeTaskListAnswer(FetchResult answer,
                                const std::optional<TaskListContents>& contents) {
    answer = JudgeTaskListAnswer(std::move(answer), contents.has_value());
    if (answer.ok() && contents->tooManyTasks) {
        answer.outcome = FetchOutcome::ServiceError;
        answer.tooManyTasks = true;
    }
    return answer;
}

}  // namespace zarvo
