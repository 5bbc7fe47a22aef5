/*
 * Reads one account's task list into its item in the shared task tree while keeping the user's
 * selection, scroll position and filter. begin() settles which root item is used and opens a merge
 * on it, add() feeds a batch into that merge and lays it out, and finishRead() closes it and tells
 * whether mutes ended. The merge works on the root item, so it is dropped before the root is
 * deleted. Tree signals are blocked during these changes, so the report list is cleared by hand.
 */
#include "window/account_branch.h"

#include "session/monitoring_session.h"
#include "settings/mute_list.h"
#include "ui/report_list.h"
#include "ui/translation.h"
#include "window/task_filter.h"
#include "window/task_tree_merge.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <utility>

namespace zarvo {

namespace {

constexpr const char* kAlertCaption = QT_TRANSLATE_NOOP("MainWindow", "Zarvo 提示！");
constexpr const char* kFurtherAlertCaption = QT_TRANSLATE_NOOP("MainWindow", "Zarvo 提示！（%1）");

}  // namespace

QString AlertBoxText(const TaskAlert& alert) {
    return Translated(FailureAlert(alert.taskName));
}

QString AlertCaption(const std::string* furtherAccount) {
    if (!furtherAccount) {
        return QCoreApplication::translate("MainWindow", kAlertCaption);
    }
    return QCoreApplication::translate("MainWindow", kFurtherAlertCaption)
        .arg(QString::fromStdString(*furtherAccount));
}

AccountBranch::AccountBranch(QTreeWidget& tree, TaskFilter& filter, ReportListView& reports,
                             MuteList& mutes, std::function<int()> position,
                             std::string muteAccount)
    : m_tree(tree),
      m_filter(filter),
      m_reports(reports),
      m_mutes(mutes),
      m_position(std::move(position)),
      m_muteAccount(std::move(muteAccount)) {}

// The header only forward-declares the merge type, so the destructor has to be defined here; the
// root item is left to the tree.
AccountBranch::~AccountBranch() {
    m_merge.reset();
}

// An earlier item is not removed here, only forgotten, which is why begin() calls empty() first.
void AccountBranch::init(const std::string& userName) {
    const QSignalBlocker quiet(&m_tree);
    m_merge.reset();
    auto root = std::make_unique<AccountItem>(userName, m_muteAccount);
    m_root = root.get();
    m_tree.insertTopLevelItem(m_position(), root.release());  // the tree owns it from here
    m_expandOnRead = true;
}

void AccountBranch::empty() {
    m_merge.reset();
    if (!m_root) {
        return;
    }
    const QSignalBlocker quiet(&m_tree);
    // Worked out before the delete, which takes the item and its tasks out of the tree and may
    // move the current item.
    const bool holdsCurrent = m_tree.currentItem() && (m_tree.currentItem() == m_root ||
                                                       m_tree.currentItem()->parent() == m_root);
    delete m_root;
    m_root = nullptr;
    if (holdsCurrent) {
        m_tree.setCurrentItem(nullptr);
        m_reports.deleteAllItems();
    }
    m_filter.reapply();
}

void AccountBranch::begin(const std::string& userName) {
    if (!m_root || m_root->name() != userName) {
        empty();
        init(userName);
    }
    startMerge(userName);
}

void AccountBranch::startMerge(const std::string& userName) {
    m_merge = std::make_unique<TaskTreeMerge>(*m_root, &m_mutes);
    m_endsMutes = m_mutes.hasMutes(muteAccountOf(userName));
}

void AccountBranch::add(std::span<const task> records, std::span<const TaskImage> images,
                        const std::string& userName) {
    if (!m_merge) {
        if (!m_root) {
            return;  // the tree was emptied meanwhile
        }
        // A root without a merge was made anew during the read; the rest of the list goes into a
        // new merge.
        startMerge(userName);
    }
    // Each record is paired with the image at its index, so `images` must be at least as long as
    // `records`.
    for (std::size_t i = 0; i < records.size(); ++i) {
        m_merge->add(records[i], images[i]);
        // A mute until recovery ends at the first good list where its task passes.
        if (m_endsMutes && images[i] != kImageFailed &&
            m_mutes.taskPassed(muteAccountOf(userName), records[i].id)) {
            m_mutesEnded = true;
        }
    }
    arrange(false);
}

// Puts the tasks read so far in place, keeping what the user was looking at: the current item
// (or the root, with an empty report list, when it is gone), the scroll position, the filter.
void AccountBranch::arrange(bool final) {
    QTreeWidgetItem* current = m_tree.currentItem();
    const int vertical = m_tree.verticalScrollBar()->value();
    const int horizontal = m_tree.horizontalScrollBar()->value();
    const QSignalBlocker quiet(&m_tree);
    const TaskTreeMerge::Outcome outcome =
        final ? m_merge->finish(current) : m_merge->showReadSoFar(current);
    if (final) {
        m_merge.reset();
    }
    if (!outcome.rearranged) {
        return;
    }
    if (outcome.removedCurrent) {
        m_tree.setCurrentItem(m_root);
        m_reports.deleteAllItems();
    } else if (current && m_tree.currentItem() != current) {
        m_tree.setCurrentItem(current);
    }
    m_filter.reapplyAll();
    // The layout comes first because it sets the scroll bars' ranges, and setValue() clamps to the
    // range.
    m_tree.doItemsLayout();
    m_tree.verticalScrollBar()->setValue(vertical);
    m_tree.horizontalScrollBar()->setValue(horizontal);
}

bool AccountBranch::finishRead(int result) {
    if (m_merge) {
        arrange(true);
    }
    // A failed first read leaves the flag set, so the first good one expands the root; after that
    // the user's own collapsing is kept.
    if (result == 0 && m_expandOnRead && m_root) {
        const QSignalBlocker quiet(&m_tree);
        m_root->setExpanded(true);
        m_expandOnRead = false;
    }
    m_filter.reapply();
    return std::exchange(m_mutesEnded, false);
}

}  // namespace zarvo
