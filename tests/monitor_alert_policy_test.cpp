// Which failing tasks alert at a refresh, and the notification's text.
#include "monitor/alert_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the texts of a notification and the memory that decides what goes into it. AlertHistory
// remembers which tasks of an account were failing at the last completed refresh. shouldAlert asks
// about one task against that memory and leaves it as it is, while completeRefresh compares the
// whole refresh with it, returns the names that newly fail or have recovered, and then takes the
// refresh over as the new memory. The order of refreshes therefore matters in the tests below.
// NameSummary and NotificationBody turn such lists of names into text.
struct SummaryCase {
    std::vector<std::string> names;
    std::string text;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter. Without it, a
// struct it cannot print is shown as raw bytes.
void PrintTo(const SummaryCase& given, std::ostream* out) {
    *out << given.names.size() << " names";
}

class NameSummaryTest : public testing::TestWithParam<SummaryCase> {};

// The number after the names is the total, not the remainder: six names give five and "等 6 个".
TEST_P(NameSummaryTest, NamesUpToFiveThenTheTotal) {
    EXPECT_EQ(NameSummary(GetParam().names), GetParam().text);
}

// Five and six names sit on either side of the limit; no names at all give an empty text.
INSTANTIATE_TEST_SUITE_P(
    Counts, NameSummaryTest,
    testing::Values(SummaryCase{{}, ""}, SummaryCase{{"首页"}, "首页"},
                    SummaryCase{{"A", "B"}, "A、B"},
                    SummaryCase{{"A", "B", "C", "D", "E"}, "A、B、C、D、E"},
                    SummaryCase{{"A", "B", "C", "D", "E", "F"}, "A、B、C、D、E 等 6 个"},
                    SummaryCase{{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"},
                                "A、B、C、D、E 等 12 个"}));

// The line break and the prefix for recoveries appear only when there is something for them to
// separate or introduce, so an empty part leaves no trace.
TEST(NotificationBodyTest, FailingFirstThenRecovered) {
    EXPECT_EQ(NotificationBody({.failing = {"A", "B"}, .recovered = {}}), "A、B");
    EXPECT_EQ(NotificationBody({.failing = {}, .recovered = {"支付网关"}}), "已恢复：支付网关");
    EXPECT_EQ(NotificationBody({.failing = {"C"}, .recovered = {"A", "B"}}), "C\n已恢复：A、B");
    EXPECT_EQ(NotificationBody({}), "");
}

task Task(const std::string& id, const std::string& name) {
    // Designated initializers must follow the order of the members in the struct, so name comes
    // before id here although the parameters are the other way round.
    return {.name = name, .id = id};
}

// One refresh of `tasks`, of which `failing` fail; what it alerts about.
RefreshAlerts Refresh(AlertHistory& history, const std::vector<task>& tasks,
                      const std::vector<task>& failing, const std::string& account = "acct") {
    // Passes no mute predicate, which counts as nothing being muted.
    return history.completeRefresh(account, tasks, failing);
}

const task kA = Task("1", "A");
const task kB = Task("2", "B");
const task kC = Task("3", "C");

TEST(AlertHistoryTest, WithoutOnlyOnChangeEveryFailingTaskAlertsEveryTime) {
    AlertHistory history(false);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(history.shouldAlert("acct", kA));
        const RefreshAlerts alerts = Refresh(history, {kA, kB}, {kA});
        EXPECT_THAT(alerts.failing, ElementsAre("A"));
        EXPECT_THAT(alerts.recovered, IsEmpty());
    }
    // Without the option recoveries are not reported at all, even though A failed in the round
    // before.
    EXPECT_THAT(Refresh(history, {kA, kB}, {}).recovered, IsEmpty());
}

TEST(AlertHistoryTest, OnlyOnChangeAlertsNewFailuresAndReportsRecoveries) {
    AlertHistory history(true);
    RefreshAlerts alerts = Refresh(history, {kA, kB, kC}, {kA, kB});
    EXPECT_THAT(alerts.failing, ElementsAre("A", "B"));
    // B was failing at the completed refresh and is no news; C was listed there as healthy, so a
    // failure of it would be.
    EXPECT_FALSE(history.shouldAlert("acct", kB));
    EXPECT_TRUE(history.shouldAlert("acct", kC));

    // A is still listed but no longer failing, so it has recovered. B goes on failing silently and
    // C is new.
    alerts = Refresh(history, {kA, kB, kC}, {kB, kC});
    EXPECT_THAT(alerts.failing, ElementsAre("C"));
    EXPECT_THAT(alerts.recovered, ElementsAre("A"));

    alerts = Refresh(history, {kA, kB, kC}, {kB, kC});
    EXPECT_TRUE(alerts.empty());

    // A recovered task that fails again is new again.
    alerts = Refresh(history, {kA, kB, kC}, {kA, kB, kC});
    // B and C were already failing at the refresh before, so A is the one new failure.
    EXPECT_THAT(alerts.failing, ElementsAre("A"));
}

TEST(AlertHistoryTest, TasksAreKnownByIdAndRecoveriesCarryTheCurrentName) {
    AlertHistory history(true);
    Refresh(history, {kA}, {kA});
    const task renamed = Task("1", "A 改名");
    // The id matches the remembered failure, so the new name does not make it a new task.
    EXPECT_FALSE(history.shouldAlert("acct", renamed));
    EXPECT_THAT(Refresh(history, {renamed}, {}).recovered, ElementsAre("A 改名"));
    // Without an id, the name is what is known.
    const task unnamed = Task("", "无编号");
    Refresh(history, {unnamed}, {unnamed});
    EXPECT_FALSE(history.shouldAlert("acct", unnamed));
    EXPECT_TRUE(history.shouldAlert("acct", Task("", "其他")));
}

TEST(AlertHistoryTest, ATaskGoneFromTheListHasNotRecovered) {
    AlertHistory history(true);
    Refresh(history, {kA, kB}, {kA, kB});
    // A was failing too but is missing from the list, which says nothing about its state, so B
    // alone is reported.
    const RefreshAlerts alerts = Refresh(history, {kB}, {});
    EXPECT_THAT(alerts.recovered, ElementsAre("B"));
}

TEST(AlertHistoryTest, AnotherAccountStartsAfresh) {
    AlertHistory history(true);
    Refresh(history, {kA}, {kA}, "first");
    EXPECT_TRUE(history.shouldAlert("second", kA));
    // A is listed as healthy here. Measured against the first account's memory it would wrongly
    // count as recovered.
    const RefreshAlerts alerts = Refresh(history, {kA, kB}, {kB}, "second");
    EXPECT_THAT(alerts.failing, ElementsAre("B"));
    EXPECT_THAT(alerts.recovered, IsEmpty()) << "A never failed for this account";
}

// A muted task is never alerted about, but is remembered as failing: muting it is no recovery,
// and neither is the end of its mute.
TEST(AlertHistoryTest, MutedTasksAreNotAlertedButStillFailing) {
    using Names = std::vector<std::string>;
    const MutedTask mutedB = [](const task& record) { return record.id == "2"; };
    for (const bool onlyOnChange : {false, true}) {
        SCOPED_TRACE(onlyOnChange);
        AlertHistory history(onlyOnChange);
        RefreshAlerts alerts = history.completeRefresh("acct", {kA, kB}, {kA, kB}, mutedB);
        EXPECT_THAT(alerts.failing, ElementsAre("A"));
        // A is healthy again and B fails on under its mute. B's absence from the alerts must not
        // be taken for a recovery.
        alerts = history.completeRefresh("acct", {kA, kB}, {kB}, mutedB);
        EXPECT_THAT(alerts.failing, IsEmpty());
        EXPECT_EQ(alerts.recovered, onlyOnChange ? Names{"A"} : Names{});
        alerts = history.completeRefresh("acct", {kA, kB}, {kB});  // the mute is over
        // With the option on, B was remembered while muted and is no new failure. With it off,
        // each failing task that is not muted alerts at every refresh, so B is back.
        EXPECT_EQ(alerts.failing, onlyOnChange ? Names{} : Names{"B"});
        EXPECT_THAT(alerts.recovered, IsEmpty());
    }
    EXPECT_EQ(CountMuted({kA, kB, kC}, mutedB), 1);
    // An empty predicate has to be accepted and mutes nothing.
    EXPECT_EQ(CountMuted({kA, kB, kC}, {}), 0);
}

}  // namespace
}  // namespace zarvo
