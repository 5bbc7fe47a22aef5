// The task-list reader on a document stored as list.zv: every task element read, one alert per
// failed check, nothing at all for a file that holds no document; and the same tasks and alerts
// whether the document keeps the text of its fields in the fields or in text nodes.
#include "fuzz/fuzz_support.h"
#include "monitor/task_list.h"
#include "monitor/xml_document.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using zarvo::fuzz::Check;

// Checks the order of what the reader reports: the alerts of a task come before its record,
// and a task is shown as failed exactly when it raised an alert.
class CheckingSink : public zarvo::TaskListSink {
public:
    void alert(const std::string& taskName) override {
        ++m_alertsOfTask;
        ++alerts;
        events.push_back("alert\n" + taskName);
    }
    void taskRead(zarvo::task record, zarvo::TaskImage image) override {
        Check((image == zarvo::kImageFailed) == (m_alertsOfTask > 0),
              "a task's image does not match whether it raised an alert");
        m_alertsOfTask = 0;
        ++tasks;
        events.push_back(std::to_string(image) + '\n' + record.name + '\n' + record.id);
    }
    std::size_t tasks = 0;
    std::size_t alerts = 0;
    std::vector<std::string> events;  // alerts and tasks, in the order reported

private:
    std::size_t m_alertsOfTask = 0;
};

std::size_t ElementChildren(pugi::xml_node node) {
    std::size_t count = 0;
    for (pugi::xml_node child : node.children()) {
        count += child.type() == pugi::node_element ? 1 : 0;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = zarvo::fuzz::BytesOf(data, size);
    const auto file = zarvo::fuzz::WriteScratchFile(zarvo::kTaskListFile, bytes);

    CheckingSink sink;
    const int result = zarvo::ReadTaskList(file.string(), sink);
    const auto parsed = zarvo::XmlDocument::Parse(std::string(bytes));
    if (!parsed) {
        Check(result == 1, "a file without a document was read as a task list");
        Check(sink.tasks == 0 && sink.alerts == 0, "a file without a document reported tasks");
        return 0;
    }
    Check(result == 0, "a document held in a file was not read");
    Check(sink.tasks == ElementChildren(parsed->root()),
          "not one task per element child of the document element");
    CheckingSink fromTextNodes;
    Check(zarvo::ReadTaskList(parsed.get(), fromTextNodes) == 0, "a parsed document was not read");
    Check(fromTextNodes.events == sink.events,
          "the text layouts of one document read as different tasks or alerts");
    const auto contents = zarvo::ReadTaskListContents(file.string());
    Check(contents && contents->tasks.size() == sink.tasks &&
              contents->images.size() == sink.tasks && contents->alerts.size() == sink.alerts,
          "the contents read do not hold the tasks and alerts the reader reports");
    for (std::size_t i = 1; contents && i < contents->alerts.size(); ++i) {
        Check(contents->alerts[i - 1].task <= contents->alerts[i].task &&
                  contents->alerts[i].task < contents->tasks.size(),
              "an alert is out of document order or names no task");
    }
    return 0;
}
