// The filter row above the task tree: a text that a task's name or id must contain (ignoring
// case), "只看异常" for the failing tasks only, and a label that counts what shows. The root item
// always shows. The filter lives only as long as the window; it is not saved.
#pragma once

#include <QObject>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace zarvo {

class TaskItem;

class TaskFilter : public QObject {
    Q_OBJECT
public:
    // Works on the widgets of the dialog `parent`, which owns them and this.
    TaskFilter(QTreeWidget& tree, QLineEdit& edit, QCheckBox& failingOnly, QLabel& count,
               QObject* parent);

    bool active() const;
    // Shows and hides the task items whose match changed, and counts them anew.
    void reapply();
    // The same, telling the view every row's state, after items were inserted, removed or moved.
    void reapplyAll();
    // Puts the keyboard focus into the filter's text.
    void focusText();

protected:
    // Escape in the text clears it and goes no further (it would close the dialog); Enter
    // there is the filter's too, not the dialog's default button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool everyRow);
    bool matches(const TaskItem& item) const;
    void showCount(int shown, int total);

    QTreeWidget& m_tree;
    QLineEdit& m_edit;
    QCheckBox& m_failingOnly;
    QLabel& m_count;
    QString m_needle;  // the text, case-folded
    int m_hidden = 0;  // task items hidden now
};

}  // namespace zarvo
