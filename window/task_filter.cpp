/*
 * Hides the children of the tree's first top-level item that fail the text needle or the
 * failing-only box, and shows how many remain. A change of either control runs through reapply()
 * to apply(), which stores each verdict in the item's filteredOut and their number in hidden_, so
 * that the next pass can tell what changed.
 */
#include "window/task_filter.h"

#include "window/task_item.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace zarvo {

TaskFilter::TaskFilter(QTreeWidget& tree, QLineEdit& edit, QCheckBox& failingOnly, QLabel& count,
                       QObject* parent)
    : QObject(parent), tree_(tree), edit_(edit), failingOnly_(failingOnly), count_(count) {
    setObjectName(QStringLiteral("taskFilter"));
    edit_.setAccessibleName(QCoreApplication::translate("TaskFilter", "筛选监控项目"));
    edit_.setPlaceholderText(QCoreApplication::translate("TaskFilter", "筛选（Ctrl+F）"));
    edit_.setClearButtonEnabled(true);
    edit_.installEventFilter(this);
    count_.hide();
    connect(&edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Folded once here; foldedText() is folded the same way, so the plain contains() in
        // matches() ignores case.
        needle_ = text.toCaseFolded();
        reapply();
    });
    connect(&failingOnly_, &QCheckBox::toggled, this, &TaskFilter::reapply);
}

bool TaskFilter::active() const {
    return !needle_.isEmpty() || failingOnly_.isChecked();
}

bool TaskFilter::matches(const TaskItem& item) const {
    return (!failingOnly_.isChecked() || item.isFailing()) &&
           (needle_.isEmpty() || item.foldedText().contains(needle_));
}

// Only the rows whose state changes are told to the view: a keystroke over thousands of tasks
// touches the few that it shows or hides.
void TaskFilter::reapply() {
    apply(false);
}

// After items were inserted, removed or moved, the view is told every row's state: what it
// kept of hidden rows is not to be relied on then.
void TaskFilter::reapplyAll() {
    apply(true);
}

void TaskFilter::apply(bool everyRow) {
    const bool filtering = active();
    QTreeWidgetItem* root = tree_.topLevelItemCount() > 0 ? tree_.topLevelItem(0) : nullptr;
    if (!root) {
        hidden_ = 0;
        showCount(0, 0);
        return;
    }
    // With no filter set and nothing hidden by the last pass there is no row to change. Clearing a
    // filter that hid rows still runs the loop, as hidden_ is above zero then.
    if (!filtering && hidden_ == 0 && !everyRow) {
        showCount(root->childCount(), root->childCount());
        return;
    }
    const QModelIndex rootIndex = tree_.model()->index(0, 0);
    const int total = root->childCount();
    int hidden = 0;
    for (int row = 0; row < total; ++row) {
        auto* item = static_cast<TaskItem*>(root->child(row));
        const bool hide = filtering && !matches(*item);
        // A full pass asks the view itself and sets each row that must hide or is hidden;
        // otherwise the item's remembered verdict decides.
        if (everyRow ? hide || tree_.isRowHidden(row, rootIndex) : hide != item->filteredOut) {
            tree_.setRowHidden(row, rootIndex, hide);
        }
        item->filteredOut = hide;
        hidden += hide ? 1 : 0;
    }
    hidden_ = hidden;
    showCount(total - hidden, total);
}

void TaskFilter::showCount(int shown, int total) {
    if (!active()) {
        count_.hide();
        return;
    }
    // The total replaces %n and the shown count %1: 5 tasks with 3 hidden give 2 / 5.
    count_.setText(
        QCoreApplication::translate("TaskFilter", "显示 %1 / %n 个监控项目", nullptr, total)
            .arg(shown));
    count_.show();
}

void TaskFilter::focusText() {
    edit_.setFocus(Qt::ShortcutFocusReason);
    edit_.selectAll();
}

bool TaskFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // clear() emits textChanged, which brings the rows back. Both keys are swallowed, since in
        // a dialog Escape would reject it and Enter could press its default button.
        if (key == Qt::Key_Escape) {
            edit_.clear();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zarvo
