// The items of the task tree: the account at the top, one item per task beneath it.
#pragma once

#include "availability/availability.h"
#include "monitor/task_list.h"
#include "window/task_look.h"

#include <QString>
#include <QTreeWidgetItem>

#include <memory>
#include <string>

Q_DECLARE_METATYPE(const zarvo::availability::RecentFigures*)

namespace zarvo {

class AccountItem;
class MuteList;

// Item data role holding an item's text as the bytes it was read as, also where the name is not
// valid UTF-8.
inline constexpr int kItemBytesRole = Qt::UserRole + 1;
// Item data role of the availability column: the task's recent figures
// (const availability::RecentFigures*), none before its report was read.
inline constexpr int kRecentFiguresRole = Qt::UserRole + 2;

// An item that keeps its task's name as read, its id and its image, and answers the displayed
// text, the icon and the tooltip when asked: far cheaper for thousands of tasks, of which only
// the visible ones are ever drawn, than storing converted texts and icons in every item. A task
// muted in `mutes` shows a mute mark over its image and says until when in its tooltip.
class TaskItem : public QTreeWidgetItem {
public:
    // `mutes`, when given, outlives the item.
    TaskItem(std::string name, std::string id, TaskImage image, const MuteList* mutes = nullptr);

    QVariant data(int column, int role) const override;

    const std::string& name() const { return m_name; }
    const std::string& id() const { return m_id; }
    TaskImage image() const { return m_image; }
    bool isFailing() const { return m_image == kImageFailed; }

    // Whether the item stands for `record`: the same id, or the same name where it has no id.
    bool standsFor(const task& record) const {
        return record.id == m_id && (!m_id.empty() || record.name == m_name);
    }
    // The key of the item's task (TaskKeyOf): what standsFor compares.
    std::string key() const;

    // Takes over the name and image of `record`; the view hears of it only when they changed.
    void update(const task& record, TaskImage image);

    // The name and the id, case-folded and joined by a line break, made when first asked.
    const QString& foldedText() const;

    // The mute of this task, when it is muted now.
    bool isMuted() const;

    bool filteredOut = false;  // hidden by the tree's filter

    // The figures of the task's last days, shown in the availability column.
    void setRecent(std::shared_ptr<const availability::RecentFigures> recent) {
        m_recent = std::move(recent);
    }
    const availability::RecentFigures* recent() const { return m_recent.get(); }

private:
    const std::string* account() const;
    // The account item above, or null for the account's own item or an item outside the tree.
    const AccountItem* accountItem() const;

    std::string m_name;  // as the document had it, also where it is not valid UTF-8
    std::string m_id;
    TaskImage m_image;
    const MuteList* m_mutes;
    mutable QString m_folded;
    std::shared_ptr<const availability::RecentFigures> m_recent;
};

// An account's item at the top of the tree. Its name is the account's user name; its tasks'
// mutes go by its mute account (the user name for the main account); it reads as its label (the
// user name, with the service's host where two accounts would read the same), says the account's
// state in its tooltip where it has one, and shows the failed image while the account's service or
// one of its tasks fails.
class AccountItem : public TaskItem {
public:
    // `muteAccount` is the section its tasks' mutes go by; empty: the user name.
    explicit AccountItem(std::string userName, std::string muteAccount = {})
        : TaskItem(std::move(userName), {}, kImageAccount), m_muteAccount(std::move(muteAccount)) {}

    const std::string& muteAccount() const {
        return m_muteAccount.empty() ? name() : m_muteAccount;
    }

    QVariant data(int column, int role) const override;

    void setLabel(QString label);
    // How its tasks show the account's state (old data, failure times); its tasks are drawn
    // anew when it changes.
    void setLook(AccountLook look);
    const AccountLook& look() const { return m_look; }
    // The state as the tooltip tells it, and whether the account fails.
    void showState(QString toolTip, bool failing);
    bool showsFailure() const { return m_failing; }

private:
    std::string m_muteAccount;
    QString m_label;
    QString m_toolTip;
    bool m_failing = false;
    AccountLook m_look;
};

}  // namespace zarvo
