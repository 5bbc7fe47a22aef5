// Reading the task-list document: which tasks are reported, with which image, and when the
// alerts for failing tasks go out.
#include "demo/demo_service.h"
#include "monitor/fetch.h"
#include "monitor/task_list.h"
#include "monitor/xml_document.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using demo::DemoService;
using demo::Fault;
using test::TempWorkDir;
using test::WriteFile;

// Logs what the reader reports as "alert:<task name as read>" and "task:<name>|<id>|<image>".
class RecordingSink : public TaskListSink {
public:
    void alert(const std::string& taskName) override { events.push_back("alert:" + taskName); }
    // Alerts and tasks go into one list of strings, so a single comparison checks their contents
    // and their order relative to each other.
    void taskRead(task record, TaskImage image) override {
        events.push_back(TaskEvent(record.name, record.id, image));
    }

    // Public and static, so the expected events are built by the same code as the recorded ones. A
    // change of format then cannot make the two sides differ.
    static std::string TaskEvent(const std::string& name, const std::string& id, TaskImage image) {
        return "task:" + name + "|" + id + "|" + ImageName(image);
    }

    std::vector<std::string> events;

private:
    static std::string ImageName(TaskImage image) {
        switch (image) {
            case kImageFailed:
                return "failed";
            case kImageTask:
                return "task";
            // An image the tests do not expect is recorded by its number, so it shows up in the
            // failed comparison instead of passing for one of the known two.
            default:
                return "image " + std::to_string(static_cast<int>(image));
        }
    }
};

// The image defaults to the one of a task that has not failed, so an expectation names an image
// just where a failure is meant.
std::string Task(const std::string& name, const std::string& id, TaskImage image = kImageTask) {
    return RecordingSink::TaskEvent(name, id, image);
}

std::string Alert(const std::string& name) {
    return "alert:" + name;
}

TEST(TaskListTest, FailureAlertTextNamesTheTask) {
    EXPECT_EQ(FailureAlertText("公司首页"),
              "请注意：名称为 【公司首页】 的监控项目出现异常，请检查！");
    // An empty name leaves the brackets in place with nothing between them. This text can occur,
    // because an alert may go out before the name has been read.
    EXPECT_EQ(FailureAlertText(""), "请注意：名称为 【】 的监控项目出现异常，请检查！");
}

// The contents the worker hands over: the tasks with their images, and each alert with the place
// of its task and the task's name as far as it had been read (here the second task's name comes
// after its result); a list past the limit is not read at all.
TEST(TaskListTest, ContentsHoldTheTasksAndTheirAlertsInDocumentOrder) {
    TempWorkDir dir;
    WriteFile(kTaskListFile,
              "<tasks><task><task_name>甲</task_name><task_id>1</task_id></task>"
              "<task><task_id>2</task_id><last_resp_result>0</last_resp_result>"
              "<task_name>乙</task_name></task>"
              "<task><task_name>丙</task_name><last_resp_result>0</last_resp_result>"
              "<last_resp_result>0</last_resp_result><task_id>3</task_id></task></tasks>");

    // The limit is left out here, so the three tasks are read under the default one.
    const std::optional<TaskListContents> contents = ReadTaskListContents(kTaskListFile);

    ASSERT_TRUE(contents.has_value());
    EXPECT_FALSE(contents->tooManyTasks);
    std::vector<std::string> tasks;
    // Images and tasks are separate lists matched by index: images[i] belongs to tasks[i].
    for (std::size_t i = 0; i < contents->tasks.size(); ++i) {
        tasks.push_back(Task(contents->tasks[i].name, contents->tasks[i].id, contents->images[i]));
    }
    EXPECT_EQ(tasks, (std::vector<std::string>{Task("甲", "1"), Task("乙", "2", kImageFailed),
                                               Task("丙", "3", kImageFailed)}));
    std::vector<std::pair<std::size_t, std::string>> alerts;
    for (const ListedAlert& alert : contents->alerts) {
        alerts.emplace_back(alert.task, alert.taskName);
    }
    // Places count from 0. The second task gives {1, ""} because its result comes before its name,
    // although the name is in the finished task. The third task has two results of 0 and gives two
    // equal alerts for place 2.
    EXPECT_EQ(alerts,
              (std::vector<std::pair<std::size_t, std::string>>{{1, ""}, {2, "丙"}, {2, "丙"}}));

    // The limit is inclusive: three tasks pass a limit of 3. With a limit of 2 the contents come
    // back flagged and empty, not cut down to the first two.
    EXPECT_EQ(ReadTaskListContents(kTaskListFile, 3)->tasks.size(), 3u);
    const std::optional<TaskListContents> tooMany = ReadTaskListContents(kTaskListFile, 2);
    ASSERT_TRUE(tooMany.has_value());
    EXPECT_TRUE(tooMany->tooManyTasks);
    EXPECT_TRUE(tooMany->tasks.empty());
    EXPECT_TRUE(tooMany->alerts.empty());

    // An element that is never closed is not well-formed, so there are no contents at all. This
    // differs from a list past the limit, which has contents with the flag set.
    WriteFile(kTaskListFile, "<html>");
    EXPECT_EQ(ReadTaskListContents(kTaskListFile), std::nullopt);
}

// A good answer is judged by what its file held: no document is a refusal, too many tasks a
// service error that says so; any other answer stays as it was.
TEST(TaskListTest, JudgesAnAnswerByTheContentsRead) {
    const FetchResult good{.httpStatus = 200, .outcome = FetchOutcome::Ok};
    // The empty optional stands for a file that held no task-list document.
    EXPECT_EQ(JudgeTaskListAnswer(good, std::optional<TaskListContents>()).outcome,
              FetchOutcome::Rejected);
    const FetchResult tooMany =
        JudgeTaskListAnswer(good, std::optional(TaskListContents{.tooManyTasks = true}));
    EXPECT_EQ(tooMany.outcome, FetchOutcome::ServiceError);
    EXPECT_TRUE(tooMany.tooManyTasks);
    // Contents without tasks are still contents: an account with nothing to monitor keeps its good
    // answer and is not taken for a refused one.
    EXPECT_TRUE(JudgeTaskListAnswer(good, std::optional(TaskListContents{})).ok());
    const FetchResult refused{.httpStatus = 401, .outcome = FetchOutcome::Rejected};
    // The answer had already been refused, so the lack of contents changes nothing, and the status
    // 401 is kept for whoever reports it.
    EXPECT_EQ(JudgeTaskListAnswer(refused, std::optional<TaskListContents>()).httpStatus, 401);
}

// The name in an alert is shown without its bidirectional controls, isolated where it reads
// right to left; bytes that are no UTF-8 stay. The alert hands the window the name as read, and
// the words are made once, where they are shown: the rule holds once, not twice.
TEST(TaskListTest, AlertNamesCannotReorderTheAlert) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // The embedding, override and isolate controls U+202A to U+202E and U+2066 to U+2069 are taken
    // out wherever they are tried here. The U+2068 and U+2069 in the expected texts are put there
    // by the formatter, around a name that reads right to left. In the byte cases, E2 80 AE is
    // U+202E and E2 81 A9 is U+2069: both go, while the broken bytes around them stay.
    const std::vector<Case> cases = {
        {"\u202Egnp.exe 支付网关", "gnp.exe 支付网关"}, {"a\u202B\u202Db\u202C", "ab"},
        {"\u2066x\u2067y\u2068z\u2069\u2069", "xyz"},   {"عربي\u202E", "\u2068عربي\u2069"},
        {"x\u200Fy", "\u2068x\u200Fy\u2069"},  // the mark stays, and reads right to left
        {"\xE2\x80\xAE\xE2\x80", "\xE2\x80"},  // a cut sequence stays as it came
        {"\xFF\xE2\x81\xA9\xC3", "\xFF\xC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string alert = FailureAlertText(c.name);
        // Compares the whole sentence, so a control character left outside the brackets would fail
        // as well.
        EXPECT_EQ(alert, "请注意：名称为 【" + c.shown + "】 的监控项目出现异常，请检查！");
    }
}

// A result of 1 means that no document could be read, and goes with an empty event list. A result
// of 0 means it was read, even if it held no tasks.
struct TaskListCase {
    const char* what;
    std::optional<std::string> document;  // nullopt: no file at all
    std::vector<std::string> events;
    int result;
};

const std::vector<TaskListCase>& TaskListCases() {
    // An alert is expected at the moment a result of 0 is met, with the name read up to then, and
    // the task event follows when its fields are complete. So name A, result 0, name B gives an
    // alert for A and then a task B. Fields count as child elements with the exact name, not as
    // attributes, instructions or deeper elements. Markup, CDATA and references such as &#48; are
    // resolved to text first.
    static const std::vector<TaskListCase> cases = {
        {"missing file", std::nullopt, {}, 1},
        {"empty file", "", {}, 1},
        {"not well-formed", "<tasks><task><task_name>A</task_name></task>", {}, 1},
        {"HTML page", "<html><body><p>502 Bad Gateway<br></p></body></html>", {}, 1},
        {"text after the document element", "<tasks><task/></tasks>junk", {}, 1},
        {"empty document element", "<tasks/>", {}, 0},
        {"regular list",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tasks>\n"
         "  <task>\n    <task_id>10001</task_id>\n    <task_name>公司首页</task_name>\n"
         "    <last_resp_result>1</last_resp_result>\n  </task>\n"
         "  <task>\n    <task_id>10002</task_id>\n    <task_name>用户登录接口</task_name>\n"
         "    <last_resp_result>0</last_resp_result>\n  </task>\n"
         "  <task>\n    <task_id>10003</task_id>\n    <task_name>支付网关</task_name>\n"
         "  </task>\n</tasks>\n",
         {Task("公司首页", "10001"), Alert("用户登录接口"),
          Task("用户登录接口", "10002", kImageFailed), Task("支付网关", "10003")},
         0},
        {"any element names",
         "<list><item><task_name>A</task_name></item><other/><x><task_id>3</task_id></x></list>",
         {Task("A", ""), Task("", ""), Task("", "3")},
         0},
        {"only elements are tasks",
         "<tasks>\n<!-- c -->\n<?pi x?>\ntext\n<task><task_name>A</task_name></task>"
         "<![CDATA[<task/>]]>\n<!-- d --></tasks>",
         {Task("A", "")},
         0},
        {"task without children",
         "<tasks><task/><task>  </task></tasks>",
         {Task("", ""), Task("", "")},
         0},
        {"result before the name",
         "<tasks><task><last_resp_result>0</last_resp_result><task_name>A</task_name>"
         "<task_id>7</task_id></task></tasks>",
         {Alert(""), Task("A", "7", kImageFailed)},
         0},
        {"name as read so far",
         "<tasks><task><task_name>A</task_name><last_resp_result>0</last_resp_result>"
         "<task_name>B</task_name></task></tasks>",
         {Alert("A"), Task("B", "", kImageFailed)},
         0},
        {"later fields replace earlier ones",
         "<tasks><task><task_id>1</task_id><task_name>A</task_name><task_id>2</task_id>"
         "<task_name>B</task_name></task></tasks>",
         {Task("B", "2")},
         0},
        {"two failing tasks",
         "<tasks><task><task_name>甲</task_name><last_resp_result>0</last_resp_result></task>"
         "<task><task_name>乙</task_name></task>"
         "<task><task_name>丙</task_name><last_resp_result>0</last_resp_result></task></tasks>",
         {Alert("甲"), Task("甲", "", kImageFailed), Task("乙", ""), Alert("丙"),
          Task("丙", "", kImageFailed)},
         0},
        {"two results in one task",
         "<tasks><task><task_name>A</task_name><last_resp_result>0</last_resp_result>"
         "<last_resp_result>0</last_resp_result></task></tasks>",
         {Alert("A"), Alert("A"), Task("A", "", kImageFailed)},
         0},
        {"name with markup inside",
         "<tasks><task><task_name>公司<b>首</b><!-- x -->页<![CDATA[ & ]]>二</task_name>"
         "<task_id>1&amp;2</task_id></task></tasks>",
         {Task("公司首页 & 二", "1&2")},
         0},
        {"result zero as CDATA or markup",
         "<tasks><task><task_name>A</task_name><last_resp_result><![CDATA[0]]>"
         "</last_resp_result></task><task><task_name>B</task_name><last_resp_result>"
         "<v>0</v></last_resp_result></task><task><task_name>C</task_name>"
         "<last_resp_result>&#48;</last_resp_result></task></tasks>",
         {Alert("A"), Task("A", "", kImageFailed), Alert("B"), Task("B", "", kImageFailed),
          Alert("C"), Task("C", "", kImageFailed)},
         0},
        {"field names are case-sensitive",
         "<tasks><task><Task_Name>A</Task_Name><TASK_ID>1</TASK_ID>"
         "<Last_Resp_Result>0</Last_Resp_Result></task></tasks>",
         {Task("", "")},
         0},
        {"names that only begin or end like the fields",
         "<tasks><task><task_>A</task_><task_nam>B</task_nam><task_namex>C</task_namex>"
         "<task_i>1</task_i><task_idx>2</task_idx><xtask_id>3</xtask_id>"
         "<last_resp_resul>0</last_resp_resul><last_resp_results>0</last_resp_results>"
         "<last_resp_>0</last_resp_></task></tasks>",
         {Task("", "")},
         0},
        {"text and comments between the fields",
         "<tasks><task>x<task_name>A</task_name><!-- c -->y<![CDATA[z]]>"
         "<last_resp_result>0</last_resp_result>\n<task_id>1</task_id>w</task></tasks>",
         {Alert("A"), Task("A", "1", kImageFailed)},
         0},
        {"instructions and comments named like fields",
         "<tasks><task><task_name>A</task_name><task_id>1</task_id><?task_name X?>"
         "<?task_id 9?><?last_resp_result 0?><!--task_name--></task></tasks>",
         {Task("A", "1")},
         0},
        {"fields count only as children of the task",
         "<tasks><task><info><task_name>A</task_name><last_resp_result>0</last_resp_result>"
         "</info></task><task task_name=\"B\" last_resp_result=\"0\"/></tasks>",
         {Task("", ""), Task("", "")},
         0},
        {"document element of another name",
         "<账户><任务><task_name>A</task_name><task_id>1</task_id></任务></账户>",
         {Task("A", "1")},
         0},
    };
    return cases;
}

TEST(TaskListTest, ReportsTasksAndAlertsInDocumentOrder) {
    for (const TaskListCase& c : TaskListCases()) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the case without a file cannot find the list written by
        // the one before.
        TempWorkDir workDir;
        if (c.document) {
            WriteFile(kTaskListFile, *c.document);
        }
        RecordingSink sink;
        EXPECT_EQ(ReadTaskList(kTaskListFile, sink), c.result);
        // When the result is 1 this also checks that nothing was reported. The case with "junk" at
        // the end holds a complete task before the error, so the reader must not report while it
        // is still unsure of the document.
        EXPECT_EQ(sink.events, c.events);
    }
}

// The list file is read from a DOM with the text of each field kept in the field; a document
// loaded the usual way, with text nodes, reads exactly alike.
TEST(TaskListTest, ReadsTheSameFromEitherTextLayout) {
    for (const TaskListCase& c : TaskListCases()) {
        // Cases with result 1 have no document to parse into a tree. Skipping them also keeps the
        // line below from dereferencing the empty optional of the missing file.
        if (c.result != 0) {
            continue;
        }
        SCOPED_TRACE(c.what);
        // Holds the parsed document for the whole loop body, since the reader gets just the
        // pointer taken from it.
        const auto withTextNodes = XmlDocument::Parse(*c.document, XmlTextLayout::TextNodes);
        RecordingSink sink;
        EXPECT_EQ(ReadTaskList(withTextNodes.get(), sink), 0);
        EXPECT_EQ(sink.events, c.events);
    }
}

// Only a result of exactly "0" marks a failed task.
TEST(TaskListTest, OnlyAResultOfExactlyZeroAlerts) {
    // Near misses of "0": spaces and line breaks around it are not trimmed, "00", "-0" and "0.0"
    // are not compared as numbers, and the list includes a full-width zero and the letter O.
    // Reading the result as a number would raise alerts for several of these.
    const std::vector<std::string> results = {"1",     "00", "",    "０", " 0",   "0 ",
                                              "\n0\n", "-0", "0.0", "O",  "false"};
    for (const std::string& result : results) {
        // The brackets make blanks and line breaks in the result visible in a failure message.
        SCOPED_TRACE("[" + result + "]");
        TempWorkDir workDir;
        WriteFile(kTaskListFile, "<tasks><task><task_name>A</task_name><last_resp_result>" +
                                     result + "</last_resp_result></task></tasks>");
        RecordingSink sink;
        EXPECT_EQ(ReadTaskList(kTaskListFile, sink), 0);
        // One task event with the ordinary image and no alert before it. The task is still
        // reported, whatever its result says.
        EXPECT_EQ(sink.events, std::vector<std::string>{Task("A", "")});
    }
}

// The alerts and tasks the reader should report for a demo account's list.
std::vector<std::string> EventsOf(const std::vector<demo::DemoTask>& tasks) {
    // A failing task gives two events, the alert first. The alert is expected with the full name,
    // which holds as long as the service writes the name before the result.
    std::vector<std::string> events;
    for (const demo::DemoTask& t : tasks) {
        if (t.failing) {
            events.push_back(Alert(t.name));
        }
        events.push_back(Task(t.name, t.id, t.failing ? kImageFailed : kImageTask));
    }
    return events;
}

TEST(TaskListTest, ReadsTheListTheServiceSends) {
    const demo::DemoConfig config = demo::DefaultDemoConfig();
    // The first configured account is the one the downloads below log in to as "demo".
    const std::vector<std::string> expected = EventsOf(config.accounts[0].tasks);
    ASSERT_EQ(expected.size(), 14u);  // twelve tasks, two of them failing
    DemoService service(config);
    ASSERT_TRUE(service.start());
    const std::string url = service.baseUrl() + "/site/task/list.xml";

    struct Case {
        const char* what;
        Fault fault;
        std::string password;
        std::vector<std::string> events;
        int result;
    };
    // The GB18030 answer must give the same events as the UTF-8 one, so the names have to reach
    // the sink as UTF-8 whatever the encoding of the document. The four bad answers give result 1
    // and no events: a list that is cut short must not raise alerts for the tasks it still holds.
    const std::vector<Case> cases = {
        {"UTF-8", Fault::None, "demo123", expected, 0},
        {"GB18030", Fault::Gb18030, "demo123", expected, 0},
        {"wrong password", Fault::None, "wrong", {}, 1},
        {"empty body", Fault::EmptyBody, "demo123", {}, 1},
        {"HTML page", Fault::NonXml, "demo123", {}, 1},
        {"cut short", Fault::CutShort, "demo123", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh folder, a failed download could leave the good list of an earlier case
        // in place, and the reader would report its tasks.
        TempWorkDir workDir;
        // One service runs for all the cases, so the fault is set anew each time, Fault::None
        // included. Otherwise the wrong-password case would still run with the GB18030 fault.
        service.setFault(c.fault);
        // The messages of the failing downloads are caught and thrown away to keep them out of the
        // test output.
        testing::internal::CaptureStderr();
        // The result of the download is not used: what counts here is what the reader makes of the
        // file, or of its absence.
        DownloadFile(url, kTaskListFile, "demo", c.password);
        testing::internal::GetCapturedStderr();
        RecordingSink sink;
        EXPECT_EQ(ReadTaskList(kTaskListFile, sink), c.result);
        EXPECT_EQ(sink.events, c.events);
    }
}

TEST(TaskListTest, AlertsNameExactlyTheFailingTasksOfTheServiceList) {
    TempWorkDir workDir;
    DemoService service(demo::DefaultDemoConfig());
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(
        DownloadFile(service.baseUrl() + "/site/task/list.xml", kTaskListFile, "demo", "demo123")
            .ok());
    RecordingSink sink;
    // Stops the test if the list could not be read, as the counts below would then fail without
    // showing the cause.
    ASSERT_EQ(ReadTaskList(kTaskListFile, sink), 0);

    std::vector<std::string> alerts;
    int tasks = 0;
    for (const std::string& event : sink.events) {
        // The recorder starts every event with either "alert:" or "task:", so what is not an alert
        // here is a task.
        if (event.starts_with("alert:")) {
            alerts.push_back(event);
        } else {
            ++tasks;
        }
    }
    EXPECT_EQ(tasks, 12);
    // The two alerts come in list order, and comparing the whole vector also rules out an alert
    // for one of the other ten tasks.
    EXPECT_EQ(alerts, (std::vector<std::string>{Alert("用户登录接口"), Alert("图片存储服务")}));
}

// A good answer whose file held no task-list document means the account was not accepted; any
// other answer keeps its outcome, and every answer keeps its status.
TEST(JudgeTaskListAnswerTest, AGoodAnswerWithoutATaskListIsARefusal) {
    struct Case {
        FetchOutcome outcome;
        bool holdsTaskList;
        FetchOutcome judged;
    };
    // Of these pairs, Ok without a task list is the one whose outcome changes. The failures are
    // all tried without a task list, to show that its absence does not turn them into a refusal
    // and hide the real cause.
    const std::vector<Case> cases = {
        {FetchOutcome::Ok, true, FetchOutcome::Ok},
        {FetchOutcome::Ok, false, FetchOutcome::Rejected},
        {FetchOutcome::ServiceError, false, FetchOutcome::ServiceError},
        {FetchOutcome::Unreachable, false, FetchOutcome::Unreachable},
        {FetchOutcome::LocalWriteFailed, false, FetchOutcome::LocalWriteFailed},
    };
    for (const Case& c : cases) {
        // This form of the call takes a plain yes or no for whether a task list was found, where
        // the earlier test hands over the contents themselves.
        const FetchResult judged =
            JudgeTaskListAnswer({.httpStatus = 200, .outcome = c.outcome}, c.holdsTaskList);
        // The loop sets no trace, so the outcome and the flag are added to the message to tell
        // which case failed.
        EXPECT_EQ(judged.outcome, c.judged) << static_cast<int>(c.outcome) << c.holdsTaskList;
        // The status stays 200 even when the outcome becomes a refusal, so a refused account
        // cannot be recognised by its status alone.
        EXPECT_EQ(judged.httpStatus, 200);
    }
}

}  // namespace
}  // namespace zarvo
