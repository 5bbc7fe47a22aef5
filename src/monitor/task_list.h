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

// The most tasks one account's list may hold. A longer list is refused whole, the state says
// "任务过多" and the last good list stays on show: past this, reading it and keeping its tree
// would take the window's memory and time without bound.
inline constexpr std::size_t kMaxTasksPerAccount = 100'000;

// The alert for a task whose last check failed, translatable, and its Chinese text.
TrText FailureAlert(const std::string& taskName);
std::string FailureAlertText(const std::string& taskName);

// Receives what the reader finds, in document order.
class TaskListSink {
public:
    virtual ~TaskListSink() = default;
    // A task's last check failed; called at once, while the walk is at that task. `taskName` is
    // its name as far as it has been read (a name after the result field is not known yet).
    virtual void alert(const std::string& taskName) = 0;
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
    // How many tasks the document lists (its document element's element children).
    std::size_t taskCount() const;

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

// An alert as the reader met it: the place of its task in the list, and the task's name as far
// as it had been read then.
struct ListedAlert {
    std::size_t task = 0;
    std::string taskName;
};

// A task-list document read whole, in document order: what the session takes over from the
// worker thread that read it.
struct TaskListContents {
    std::vector<task> tasks;
    std::vector<TaskImage> images;    // one per task
    std::vector<ListedAlert> alerts;  // in document order, and so by task
    // The document lists more than the limit of tasks it was read with: nothing else was read.
    bool tooManyTasks = false;
};

// Reads the task-list document in `fileName`; nullopt where the file holds none. A document of
// more than `maxTasks` tasks is not read: its contents say only tooManyTasks.
std::optional<TaskListContents> ReadTaskListContents(const std::string& fileName,
                                                     std::size_t maxTasks = kMaxTasksPerAccount);

// How a fetch of the task list ended once its file was read: a good answer whose file held no
// task-list document (`holdsTaskList` false) means the service did not accept the account, and
// counts as Rejected. Any other answer is returned as it is.
FetchResult JudgeTaskListAnswer(FetchResult answer, bool holdsTaskList);
// The same for the contents read (nullopt: no document); a list of too many tasks is refused as
// a ServiceError with tooManyTasks.
FetchResult JudgeTaskListAnswer(FetchResult answer,
                                const std::optional<TaskListContents>& contents);

}  // namespace zarvo
