// The account's monitoring tasks as read from the task-list document.
#pragma once

#include "monitor/fetch.h"
#include "text/tr_text.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

class XmlDocument;

// One monitoring task.
struct task {
    std::string name;
    std::string id;
};

// What tells a task apart from every other task of its list: its id, or its name where it has
// none. The tree, the reports, the charts and the mutes all find a task by this key.
std::string TaskKeyOf(const task& record);

// Images of the task tree, by index in its image list.
enum TaskImage : int {
    kImageFailed = 0,  // last check failed
    kImageTask = 1,    // any other task
    kImageAccount = 2  // the root item
};

// The local copy of the task-list document, in the working directory.
inline constexpr const char* kTaskListFile = "list.zv";

// The alert for a task whose last check failed, translatable and as the Chinese text the
// task-list reader hands to its sink.
TrText FailureAlert(const std::string& taskName);
std::string FailureAlertText(const std::string& taskName);
// The task an alert text of FailureAlertText names; nullopt for any other text.
std::optional<std::string> TaskNameOfAlert(std::string_view alertText);

// Receives what the reader finds, in document order.
class TaskListSink {
public:
    virtual ~TaskListSink() = default;
    // A task's last check failed; called at once, while the walk is at that task.
    virtual void alert(const std::string& message) = 0;
    // A task has been read completely; the sink may keep the record.
    virtual void taskRead(task record, TaskImage image) = 0;
};

// A task-list document loaded from its file, ready to be read: parsed by pugixml where its
// bytes lie, with the text of each field kept in the field (one node fewer per field).
class TaskListDocument {
public:
    ~TaskListDocument();
    TaskListDocument(const TaskListDocument&) = delete;
    TaskListDocument& operator=(const TaskListDocument&) = delete;

    // Null where the file holds no document (missing, empty, not well-formed, ...).
    static std::unique_ptr<TaskListDocument> Load(const std::string& fileName);

    // Reports the tasks and alerts to `sink`, in document order.
    void read(TaskListSink& sink) const;

private:
    explicit TaskListDocument(std::unique_ptr<XmlDocument> dom);
    std::unique_ptr<XmlDocument> m_dom;
};

// Reads the task-list document in `fileName`. Returns 1 when the file holds no XML document
// (missing, empty, not well-formed); nothing is reported to the sink then. Returns 0
// otherwise, after one taskRead per element child of the document element and one alert per
// "last_resp_result" whose text is exactly "0".
int ReadTaskList(const std::string& fileName, TaskListSink& sink);
// The same for a document already loaded; null is a file that held no document.
int ReadTaskList(const TaskListDocument* document, TaskListSink& sink);
// The same for a DOM loaded in either text layout.
int ReadTaskList(const XmlDocument* document, TaskListSink& sink);

// How a fetch of the task list ended once its file was read: a good answer whose file held no
// task-list document (`holdsTaskList` false) means the service did not accept the account, and
// counts as Rejected. Any other answer is returned as it is.
FetchResult JudgeTaskListAnswer(FetchResult answer, bool holdsTaskList);

}  // namespace zarvo
