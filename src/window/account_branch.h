// One account's part of the task tree: its item at the top, its tasks beneath, and the reading
// of its task list into them in place. The main account and every further account have one.
#pragma once

#include "monitor/task_list.h"
#include "window/task_item.h"

#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <string>

class QTreeWidget;

namespace zarvo {

class MuteList;
class ReportListView;
class TaskFilter;
class TaskTreeMerge;

struct TaskAlert;

// The failure alert's text, in the language shown, naming the alert's task.
QString AlertBoxText(const TaskAlert& alert);
// The caption of the failure alerts and the summary of their notification: "Zarvo 提示！" for the
// main account, "Zarvo 提示！（<user>）" for a further one.
QString AlertCaption(const std::string* furtherAccount = nullptr);

class AccountBranch {
public:
    // `position` tells where among the tree's top items this account's item belongs now;
    // `muteAccount` is the section of the account's mutes (empty: its user name).
    AccountBranch(QTreeWidget& tree, TaskFilter& filter, ReportListView& reports, MuteList& mutes,
                  std::function<int()> position, std::string muteAccount = {});
    ~AccountBranch();
    AccountBranch(const AccountBranch&) = delete;
    AccountBranch& operator=(const AccountBranch&) = delete;

    // The section of the account's mutes; empty: its user name.
    const std::string& muteAccount() const { return m_muteAccount; }
    // The account's item; null when the branch is not in the tree.
    AccountItem* root() const { return m_root; }
    // Puts a new item for `userName` in its place among the tops.
    void init(const std::string& userName);
    // Takes the account's item and its tasks out of the tree.
    void empty();
    // A good task list of `userName` is about to be read: another account starts it afresh.
    void begin(const std::string& userName);
    // The next tasks of the list, in document order; they are in place in the tree, after the
    // tasks read before them, when it returns.
    void add(std::span<const task> records, std::span<const TaskImage> images,
             const std::string& userName);
    // The list is read (`result` as ParseTaskList's); true when it ended mutes until recovery.
    bool finishRead(int result);

private:
    void startMerge(const std::string& userName);
    const std::string& muteAccountOf(const std::string& userName) const {
        return m_muteAccount.empty() ? userName : m_muteAccount;
    }
    void arrange(bool final);

    QTreeWidget& m_tree;
    TaskFilter& m_filter;
    ReportListView& m_reports;
    MuteList& m_mutes;
    const std::function<int()> m_position;
    const std::string m_muteAccount;
    AccountItem* m_root = nullptr;  // owned by the tree
    // The task list being read into the tree, from its first task to its end.
    std::unique_ptr<TaskTreeMerge> m_merge;
    bool m_expandOnRead = false;  // a new root is expanded by the first list read
    bool m_endsMutes = false;     // the account has mutes that a passing task may end
    bool m_mutesEnded = false;    // the list being read ended some
};

}  // namespace zarvo
