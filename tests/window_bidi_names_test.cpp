// A task name from the service carrying bidirectional controls (an override, an embedding, a
// stray isolate) cannot reorder the program's own words: the alert box, the tree, the event
// history's table, its tooltip and its CSV export show the name without those controls, and
// isolated where it reads right to left. A plain name shows byte for byte as it came.
#include "tests/support/app_fixture.h"
#include "tests/support/csv_reader.h"
#include "tests/support/window_parts.h"
#include "views/history_window.h"

#include <QTableView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::Not;

struct BidiName {
    const char* label;
    std::string name;     // as the service sends it
    std::string shown;    // within the program's text, in the tree and the history
    std::string csvCell;  // in the CSV export
};

void PrintTo(const BidiName& c, std::ostream* out) {
    *out << c.label;
}

const BidiName kNames[] = {
    {"Plain", "支付网关", "支付网关", "支付网关"},
    // The override that made the box read "【关网付支 exe.png 的...".
    {"RightToLeftOverride", "\u202Egnp.exe 支付网关", "gnp.exe 支付网关", "gnp.exe 支付网关"},
    {"LeftToRightEmbedding", "\u202A首页\u202C 接口", "首页 接口", "首页 接口"},
    {"StrayPopDirectionalFormatting", "接口\u202C\u202C", "接口", "接口"},
    // A right-to-left isolate of Hebrew: the controls go, the name is isolated as a whole.
    {"RightToLeftIsolate", "\u2067שלום 1\u2069", "\u2068שלום 1\u2069", "שלום 1"},
    // Isolates of its own, one of them stray, would close the isolate around the name.
    {"OwnIsolates", "\u2068a\u2069b\u2069\u2069", "ab", "ab"},
    {"HebrewWithoutControls", "שלום", "\u2068שלום\u2069", "שלום"},
};

bool HoldsOverrideOrEmbedding(const std::string& text) {
    for (const char* control :
         {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067"}) {
        if (text.find(control) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One account with the failing task 7 named `name` beside a passing task.
demo::DemoConfig AccountWith(const std::string& name) {
    demo::DemoConfig config;
    config.accounts = {
        {.user = kDemoAccount.user,
         .password = kDemoAccount.password,
         .tasks = {{.id = "7", .name = name, .failing = true}, {.id = "8", .name = "首页"}}}};
    config.reportRows = 1;
    config.rawText = true;
    return config;
}

class BidiNameTest : public ::testing::TestWithParam<BidiName> {};

TEST_P(BidiNameTest, EveryPlaceShowsTheNameWithoutItsControls) {
    const BidiName& c = GetParam();
    AppFixture h{AccountWith(c.name)};
    HistoryFeed& feed = h.recordHistory();
    h.initDialog();
    h.startMonitoring();

    // The box: the fixed words around the name, in their order.
    EXPECT_THAT(h.boxes.texts(), ::testing::ElementsAre("请注意：名称为 【" + c.shown +
                                                        "】 的监控项目出现异常，请检查！"));
    // The tree.
    EXPECT_EQ(h.taskItems(), (std::vector<std::string>{c.shown, "首页"}));

    // The history's table and the tooltip of its task column.
    const std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
    Settle(*h.dialog);
    const QAbstractItemModel& rows = *NamedChild<QTableView>(*window, "tableEvents")->model();
    std::vector<std::string> names;
    std::vector<std::string> tips;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex cell = rows.index(row, HistoryModel::TaskColumn);
        names.push_back(cell.data().toString().toStdString());
        tips.push_back(cell.data(Qt::ToolTipRole).toString().toStdString());
    }
    EXPECT_THAT(names, Contains(c.shown));
    EXPECT_THAT(tips, Contains(c.shown + "（7）\n账号：demo"));
    EXPECT_THAT(names, Each(Not(::testing::Truly(HoldsOverrideOrEmbedding))));

    // The CSV export: each cell stands alone, without the controls.
    ASSERT_TRUE(window->exportCsv(QStringLiteral("events.csv")));
    const std::string text = ReadFile("events.csv");
    EXPECT_FALSE(HoldsOverrideOrEmbedding(text));
    EXPECT_EQ(text.find("\u2068"), std::string::npos);
    EXPECT_EQ(text.find("\u2069"), std::string::npos);
    const auto records = ParseCsv(std::string_view(text).substr(3));
    ASSERT_TRUE(records);
    std::vector<std::string> cells;
    for (const auto& record : *records) {
        cells.push_back(record.size() > 1 ? record[1] : "");
    }
    EXPECT_THAT(cells, Contains(c.csvCell));
}

INSTANTIATE_TEST_SUITE_P(Names, BidiNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& param_info) {
                             return std::string(param_info.param.label);
                         });

}  // namespace
}  // namespace zarvo::test
