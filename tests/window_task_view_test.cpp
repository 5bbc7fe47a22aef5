// The task tree and the report list of the main window, filled from local documents.
#include "monitor/task_list.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"

#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how a task list document becomes tree items and how selecting an item fills the report
// list. A test hands its document to parse, which writes it to disk and rebuilds the tree, then
// moves the tree's current item, which brings in the report file named after the task's id.
// Results are read back from the widgets, the session's task list and the recorded message boxes.
// Tests that expect rows write the report file before they select, and root() needs a built tree.
class TaskViewTest : public ::testing::Test, protected LocalDialogFixture {
protected:
    void SetUp() override { ReportList(dialog)->showReportColumns(); }

    // Rebuilds the tree from `document` the way a refresh does.
    int parse(const std::string& document, const std::string& user = "acct") {
        WriteFile(kTaskListFile, document);
        // The account is set before the tree is rebuilt because the root item shows the user name;
        // the password is passed back unchanged.
        dialog.session().setAccount(user, dialog.session().password());
        dialog.EmptyTaskTree();
        dialog.InitTaskTree();
        // Gives 0 once the document has a complete root element, even an empty one, and 1 for
        // blank, non-XML or cut-off text.
        return dialog.session().ParseTaskList();
    }

    QTreeWidgetItem* root() const { return TaskTree(dialog)->topLevelItem(0); }
    int imageOf(const QTreeWidgetItem* item) const { return item->data(0, Qt::UserRole).toInt(); }

    // Joins the five columns in the order date, uptime, average, minimum, maximum, for example
    // "2026-12-14|99.5|120|30|900".
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> rows;
        for (const auto& row : ShownReport(*ReportList(dialog)).rows()) {
            rows.push_back(row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4]);
        }
        return rows;
    }

    // Setting the item that is already current signals no change, so selecting the same child
    // again needs a move elsewhere in between.
    void select(int child) { TaskTree(dialog)->setCurrentItem(root()->child(child)); }
};

TEST_F(TaskViewTest, TreeShowsRootAndTasksWithTheirImages) {
    ASSERT_EQ(parse("<tasks>"
                    "<task><task_name>甲</task_name><task_id>1</task_id><last_resp_result>1</"
                    "last_resp_result></task>"
                    "<!-- between -->"
                    "<task><last_resp_result>0</last_resp_result><task_name>乙</"
                    "task_name><task_id>2</task_id></task>"
                    "<task/>"
                    "</tasks>"),
              0);
    ASSERT_EQ(TaskTree(dialog)->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), "acct");
    EXPECT_EQ(imageOf(root()), kImageAccount);
    EXPECT_TRUE(root()->isExpanded());
    // Three and not four: the XML comment is skipped, while the empty task element still gets an
    // item.
    ASSERT_EQ(root()->childCount(), 3);
    EXPECT_EQ(root()->child(0)->text(0), "甲");
    EXPECT_EQ(imageOf(root()->child(0)), kImageTask);
    EXPECT_EQ(root()->child(1)->text(0), "乙");  // the name arrived after the failure
    EXPECT_EQ(imageOf(root()->child(1)), kImageFailed);
    EXPECT_EQ(root()->child(2)->text(0), "");
    EXPECT_EQ(imageOf(root()->child(2)), kImageTask);
    // The alert came before the name was read, so it names nobody.
    EXPECT_THAT(boxes.texts(), ElementsAre(FailureAlertText("")));
}

TEST_F(TaskViewTest, FileWithoutADocumentLeavesTheBareRoot) {
    for (const std::string document : {"", "401 Unauthorized", "<tasks><task>"}) {
        SCOPED_TRACE(document);
        EXPECT_EQ(parse(document), 1);
        ASSERT_EQ(TaskTree(dialog)->topLevelItemCount(), 1);
        EXPECT_EQ(root()->childCount(), 0);
        EXPECT_FALSE(root()->isExpanded());
        EXPECT_TRUE(dialog.session().taskList().empty());
    }
    EXPECT_THAT(boxes.texts(), IsEmpty());
}

TEST_F(TaskViewTest, EmptyDocumentElementStillExpandsTheRoot) {
    EXPECT_EQ(parse("<anything/>", ""), 0);
    EXPECT_EQ(root()->text(0), "");
    EXPECT_EQ(root()->childCount(), 0);
    EXPECT_TRUE(root()->isExpanded());
}

TEST_F(TaskViewTest, ParsingTheSameDocumentTwiceKeepsEachTaskOnce) {
    const std::string document =
        "<t><a><task_name>x</task_name></a><a><task_name>y</task_name></a></t>";
    parse(document);
    // If the rebuild did not clear the earlier tasks, this second run would leave four instead of
    // two.
    parse(document);
    EXPECT_EQ(dialog.session().taskList().size(), 2u);
    EXPECT_EQ(root()->childCount(), 2);
}

const char* kReport =
    "<report>\n"
    "  <row><date>2026-12-14</date><uptime_percent>99.5</uptime_percent>"
    "<resp_time_avg>120</resp_time_avg><resp_time_min>30</resp_time_min>"
    "<resp_time_max>900</resp_time_max></row>\n"
    "  <row><date>2026-12-15</date><uptime_percent>100</uptime_percent>"
    "<resp_time_avg>110</resp_time_avg><resp_time_min>20</resp_time_min>"
    "<resp_time_max>800</resp_time_max></row>\n"
    "</report>\n";

TEST_F(TaskViewTest, SelectingATaskShowsItsReportRows) {
    parse("<t><a><task_name>甲</task_name><task_id>7</task_id></a></t>");
    WriteFile("7.zv", kReport);
    select(0);
    EXPECT_THAT(rowTexts(), ElementsAre("2026-12-14|99.5|120|30|900", "2026-12-15|100|110|20|800"));
    EXPECT_EQ(ReportList(dialog)->model()->index(1, 1).data().toString(), "100");
}

TEST_F(TaskViewTest, SelectingTheRootLeavesTheRows) {
    parse("<t><a><task_name>甲</task_name><task_id>7</task_id></a></t>");
    WriteFile("7.zv", kReport);
    select(0);
    // Makes sure there are rows to keep before the root, which has no report of its own, becomes
    // current.
    ASSERT_EQ(rowTexts().size(), 2u);
    TaskTree(dialog)->setCurrentItem(root());
    EXPECT_EQ(rowTexts().size(), 2u);
}

TEST_F(TaskViewTest, TaskWhoseNameIsNotValidUtf8StillShowsItsReport) {
    // The byte 0xFF can't occur in UTF-8, and the escape ends there because "n" is not a hex
    // digit.
    parse("<t><a><task_name>bad\xFFname</task_name><task_id>7</task_id></a></t>");
    WriteFile("7.zv", kReport);
    select(0);
    EXPECT_EQ(rowTexts().size(), 2u);
}

// The item keeps leading to its task's report by the id it carries, also once the task list no
// longer holds the task (a stop emptied it, a refresh is under way).
TEST_F(TaskViewTest, ItemReadsItsReportByItsIdAlone) {
    parse("<t><a><task_name>甲</task_name><task_id>7</task_id></a></t>");
    WriteFile("7.zv", kReport);
    // An empty id would lead to this file, whose single row would make the final count 1 instead
    // of 2.
    WriteFile(".zv", "<report><row><date>orphan</date></row></report>");
    select(0);
    TaskTree(dialog)->setCurrentItem(root());
    // Parsing directly, without the parse helper, leaves the tree alone, so the old item outlives
    // its task.
    WriteFile(kTaskListFile, "<t/>");
    dialog.session().ParseTaskList();  // the task is gone from the list, its item not yet
    select(0);
    EXPECT_EQ(rowTexts().size(), 2u);
}

TEST_F(TaskViewTest, MissingOrBrokenReportShowsNoRows) {
    parse(
        "<t><a><task_name>甲</task_name><task_id>7</task_id></a>"
        "<a><task_name>乙</task_name><task_id>8</task_id></a></t>");
    WriteFile("7.zv", kReport);
    WriteFile("8.zv", "<html><body>500</body>");
    // Fills two rows first, so the empty list at the end shows that they were cleared.
    select(0);
    select(1);
    EXPECT_THAT(rowTexts(), IsEmpty());
}

TEST_F(TaskViewTest, HostileIdIsNeverReadOutsideTheWorkingDirectory) {
    // A readable report really exists one level up, so empty rows can't be put down to an absent
    // file.
    WriteFile("../outside.zv", kReport);
    parse("<t><a><task_name>甲</task_name><task_id>../outside</task_id></a></t>");
    select(0);
    EXPECT_THAT(rowTexts(), IsEmpty());
    std::filesystem::remove("../outside.zv");
}

}  // namespace
}  // namespace zarvo::test
