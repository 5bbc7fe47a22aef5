// The task tree: its root item for the account and one item per task, with the failure alerts.
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "monitor/task_list.h"

#include <QSignalBlocker>
#include <QTreeWidget>

#include <array>

namespace zarvo {

QTreeWidgetItem* g_hTaskRoot = nullptr;

namespace {

// Icons of the tree, by TaskImage.
const std::array<QIcon, 3>& TaskIcons() {
    static const std::array<QIcon, 3> icons{QIcon(QStringLiteral(":/icons/failed-132.png")),
                                            QIcon(QStringLiteral(":/icons/task-133.png")),
                                            QIcon(QStringLiteral(":/icons/account-134.png"))};
    return icons;
}

// A tree item that keeps its text and image index and answers the icon from the shared set,
// which is far cheaper for thousands of tasks than storing an icon and data in every item.
class TaskItem : public QTreeWidgetItem {
public:
    TaskItem(const std::string& text, TaskImage image)
        : QTreeWidgetItem(QTreeWidgetItem::UserType),
          text_(QString::fromStdString(text)),
          bytes_(text),
          image_(image) {}

    QVariant data(int column, int role) const override {
        if (column != 0) {
            return {};
        }
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return text_;
            case Qt::DecorationRole:
                return TaskIcons()[image_];
            case Qt::UserRole:
                return static_cast<int>(image_);
            case kItemBytesRole:
                return QByteArray::fromStdString(bytes_);
            default:
                return {};
        }
    }

private:
    QString text_;
    std::string bytes_;  // the text as the document had it, also where it is not valid UTF-8
    TaskImage image_;
};

QTreeWidgetItem* MakeItem(const std::string& text, TaskImage image) {
    return new TaskItem(text, image);
}

// Puts read tasks into g_taskList and the tree. Tree items are added in batches, which is far
// cheaper than one by one; every batch goes in before an alert comes up, so that the tasks
// before the failing one are in the tree while its alert is open.
class TreeFiller : public TaskListSink {
public:
    explicit TreeFiller(CZarvoDlg& dialog) : dialog_(dialog) {}
    int failingCount() const { return failing_; }
    ~TreeFiller() override { flush(); }
    TreeFiller(const TreeFiller&) = delete;
    TreeFiller& operator=(const TreeFiller&) = delete;

    void alert(const std::string& message) override {
        flush();
        MessageBox::show(&dialog_,
                         {QString::fromStdString(message), QString::fromUtf8(kAlertCaption),
                          MessageBox::Buttons::Ok, MessageBox::Icon::Error, true});
    }

    void taskRead(const task& record, TaskImage image) override {
        g_taskList.push_back(record);
        failing_ += image == kImageFailed ? 1 : 0;
        pending_.append(MakeItem(record.name, image));
    }

    void flush() {
        if (pending_.isEmpty()) {
            return;
        }
        if (g_hTaskRoot) {
            const QSignalBlocker quiet(dialog_.m_treeTasks);
            g_hTaskRoot->addChildren(pending_);
        } else {
            qDeleteAll(pending_);
        }
        pending_.clear();
    }

private:
    CZarvoDlg& dialog_;
    QList<QTreeWidgetItem*> pending_;
    int failing_ = 0;
};

}  // namespace

void CZarvoDlg::InitTaskTree() {
    QPalette palette = m_treeTasks->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_treeTasks->setPalette(palette);
    const QSignalBlocker quiet(m_treeTasks);
    g_hTaskRoot = MakeItem(m_strUserName, kImageAccount);
    m_treeTasks->addTopLevelItem(g_hTaskRoot);
}

int CZarvoDlg::ParseTaskList() {
    g_taskList.clear();
    int result = 0;
    {
        TreeFiller filler(*this);
        result = ReadTaskList(kTaskListFile, filler);
        m_failingTaskCount = filler.failingCount();
    }
    if (result == 0 && m_treeTasks->topLevelItemCount() > 0) {
        const QSignalBlocker quiet(m_treeTasks);
        m_treeTasks->topLevelItem(0)->setExpanded(true);
    }
    emit taskListChanged();
    return result;
}

void CZarvoDlg::EmptyTaskTree() {
    const QSignalBlocker quiet(m_treeTasks);
    m_treeTasks->clear();
    g_hTaskRoot = nullptr;
}

}  // namespace zarvo
