// The account's monitoring tasks as read from the task-list document.
#pragma once

#include "monitor/fetch.h"
#include "text/tr_text.h"

#include <memory>
#include <string>
#include <vector>

namespace zarvo {

class XmlDocument;

// One monitoring task.
struct task {
    std::string name;
    std::string id;
};

// Images of the task tree, by index in its image list.
enum TaskImage : int {
    kImageFailed = 0,  // last check failed
    kImageTask = 1,    // any other task
    kImageAccount = 2  // the root item
};

// The local copy of the task-list document, in the working directory.
inline constexpr const char* kTaskListFile = "list.zv";

inline constexpr const char* kAlertPrefix = "请注意：名称为 【";
inline constexpr const char* kAlertSuffix = "】 的监控项目出现异常，请检查！";

// The alert text for a task whose last check failed.
std::string FailureAlertText(const std::string& taskName);
TrText FailureAlert(const std::string& taskName);

// Receives what the reader finds, in document order.
class TaskListSink {
public:
    virtual ~TaskListSink() = default;
    // A task's last check failed; called at once, while the walk is at that task.
    virtual void alert(const std::string& message) = 0;
    // A task has been read completely; the sink may keep the record.
    virtual void taskRead(task record, TaskImage image) = 0;
};

// Loads the task-list document in `fileName` as ReadTaskList reads it fastest: with the text of
// each field kept in the field. Null where the file holds no document.
std::unique_ptr<XmlDocument> LoadTaskList(const std::string& fileName);

// Reads the task-list document in `fileName`. Returns 1 when the file holds no XML document
// (missing, empty, not well-formed); nothing is reported to the sink then. Returns 0
// otherwise, after one taskRead per element child of the document element and one alert per
// "last_resp_result" whose text is exactly "0".
int ReadTaskList(const std::string& fileName, TaskListSink& sink);
// The same for a document already loaded (in either text layout); null is a file that held no
// document.
int ReadTaskList(const XmlDocument* document, TaskListSink& sink);

// How a fetch of the task list ended once its file was read: a good answer whose file held no
// task-list document (`holdsTaskList` false) means the service did not accept the account, and
// counts as Rejected. Any other answer is returned as it is.
FetchResult JudgeTaskListAnswer(FetchResult answer, bool holdsTaskList);

}  // namespace zarvo
