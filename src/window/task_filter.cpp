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
    : QObject(parent), m_tree(tree), m_edit(edit), m_failingOnly(failingOnly), m_count(count) {
    setObjectName(QStringLiteral("taskFilter"));
    m_edit.setAccessibleName(QCoreApplication::translate("TaskFilter", "筛选监控项目"));
    m_edit.setPlaceholderText(QCoreApplication::translate("TaskFilter", "筛选（Ctrl+F）"));
    m_edit.setClearButtonEnabled(true);
    m_edit.installEventFilter(this);
    m_count.hide();
    connect(&m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_needle = text.toCaseFolded();
        reapply();
    });
    connect(&m_failingOnly, &QCheckBox::toggled, this, &TaskFilter::reapply);
}

bool TaskFilter::active() const {
    return !m_needle.isEmpty() || m_failingOnly.isChecked();
}

bool TaskFilter::matches(const TaskItem& item) const {
    return (!m_failingOnly.isChecked() || item.isFailing()) &&
           (m_needle.isEmpty() || item.foldedText().contains(m_needle));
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

// Every account's root and its tasks; the count covers them all.
void TaskFilter::apply(bool everyRow) {
    const bool filtering = active();
    const int roots = m_tree.topLevelItemCount();
    int total = 0;
    for (int top = 0; top < roots; ++top) {
        total += m_tree.topLevelItem(top)->childCount();
    }
    // Nothing hidden stays nothing hidden: no row's state is told, however the rows moved.
    if (!filtering && m_hidden == 0) {
        showCount(total, total);
        return;
    }
    int hidden = 0;
    for (int top = 0; top < roots; ++top) {
        QTreeWidgetItem* root = m_tree.topLevelItem(top);
        const QModelIndex rootIndex = m_tree.model()->index(top, 0);
        const int count = root->childCount();
        for (int row = 0; row < count; ++row) {
            auto* item = static_cast<TaskItem*>(root->child(row));
            const bool hide = filtering && !matches(*item);
            if (everyRow ? hide || m_tree.isRowHidden(row, rootIndex) : hide != item->filteredOut) {
                m_tree.setRowHidden(row, rootIndex, hide);
            }
            item->filteredOut = hide;
            hidden += hide ? 1 : 0;
        }
    }
    m_hidden = hidden;
    showCount(total - hidden, total);
}

void TaskFilter::showCount(int shown, int total) {
    if (!active()) {
        m_count.hide();
        return;
    }
    m_count.setText(
        QCoreApplication::translate("TaskFilter", "显示 %1 / %n 个监控项目", nullptr, total)
            .arg(shown));
    m_count.show();
}

void TaskFilter::focusText() {
    m_edit.setFocus(Qt::ShortcutFocusReason);
    m_edit.selectAll();
}

bool TaskFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            m_edit.clear();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zarvo
