/*
 * Shows the recorded events in a table that reads them page by page, filtered by task and by
 * failures, and exports them as CSV. A filter change makes the model start again at its first
 * page; scrolling reads older pages behind the rows held, and the feed's rowsAdded signal puts
 * newer rows in front of them. The model remembers which store its rows came from and starts over
 * when the feed has another. The task box keeps its entries, accounts and group sizes in step,
 * since positions are counted from them. A free function also shades a task's outages on its
 * chart.
 */
#include "views/history_window.h"

#include "history/csv.h"
#include "session/history_feed.h"
#include "session/modal_guard.h"
#include "ui/message_box.h"
#include "ui/plain_text.h"
#include "ui/save_file_dialog.h"
#include "ui/screen_fit.h"
#include "ui/theme.h"
#include "ui/translation.h"
#include "views/chart_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <QFont>

#include <algorithm>
#include <functional>
#include <limits>

namespace zarvo {

namespace {

// A task's name, with its id where it has one.
QString TaskLabel(const std::string& name, const std::string& taskId) {
    if (taskId.empty()) {
        return ShownName(name);
    }
    return QCoreApplication::translate("HistoryWindow", "%1（%2）")
        .arg(ShownName(name), ShownName(taskId));
}

// A task of the filter as the item data of its entry, and back.
QVariant TaskData(const history::TaskRef& task) {
    // The order service, user name, task key is what TaskOfData reads back. findData also compares
    // these lists, so a task must give the same three parts each time to be found again.
    return QStringList{QString::fromStdString(task.account.service),
                       QString::fromStdString(task.account.userName),
                       QString::fromStdString(task.taskKey)};
}

// The entry for all tasks carries no item data, which reads as an empty list and gives nullopt: no
// restriction to one task.
std::optional<history::TaskRef> TaskOfData(const QVariant& data) {
    const QStringList parts = data.toStringList();
    if (parts.size() != 3) {
        return std::nullopt;
    }
    return history::TaskRef{
        .account = {.service = parts[0].toStdString(), .userName = parts[1].toStdString()},
        .taskKey = parts[2].toStdString()};
}

// Item data role of a task entry grouped under its account's heading: the entry's text in the
// open list, where the heading above already names the account.
constexpr int kGroupedTextRole = Qt::UserRole + 1;

// Shows the grouped entries of the open list indented under their heading, by their short text;
// the closed box shows an entry's whole text, account included.
class GroupedEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills the text from the entry's display text, so the short text has to
        // replace it afterwards. Entries without the role keep their whole text.
        QStyledItemDelegate::initStyleOption(option, index);
        if (const QVariant grouped = index.data(kGroupedTextRole); grouped.isValid()) {
            option->text = QStringLiteral("    ") + grouped.toString();
        }
    }
};

// The heading of a column of the history table, also the CSV export's.
QString ColumnHeading(int column) {
    switch (column) {
        case HistoryModel::TimeColumn:
            return QCoreApplication::translate("HistoryWindow", "时间");
        case HistoryModel::TaskColumn:
            return QCoreApplication::translate("HistoryWindow", "监控项目");
        case HistoryModel::EventColumn:
            return QCoreApplication::translate("HistoryWindow", "事件");
        case HistoryModel::DurationColumn:
            return QCoreApplication::translate("HistoryWindow", "持续时间");
        default:
            return {};
    }
}

history::Seconds Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// --- HistoryModel ---

HistoryModel::HistoryModel(HistoryFeed& feed, QObject* parent)
    : QAbstractTableModel(parent), m_feed(feed) {
    // No view is attached during construction, so this first read needs no model reset around it.
    reload();
}

// Also used to read everything again under an unchanged filter. The rows are replaced between
// begin and end of the reset, so views drop their old indexes first.
void HistoryModel::setFilter(history::EventFilter filter) {
    m_filter = std::move(filter);
    beginResetModel();
    reload();
    endResetModel();
}

void HistoryModel::followStore() {
    if (m_feed.store() != m_readFrom) {
        // The filter is passed by value, so setFilter moves from a copy and not from m_filter
        // itself.
        setFilter(m_filter);
    }
}

// Replaces the rows with the first page of the current store. Once a view is attached, the caller
// must wrap this in a model reset, as setFilter does.
void HistoryModel::reload() {
    m_rows.clear();
    m_newestId = 0;
    m_atEnd = false;
    m_readFrom = m_feed.store();
    if (!m_readFrom) {
        m_atEnd = true;
        return;
    }
    // Only the first page: the view asks for more as it scrolls.
    if (!m_feed.store()->page(m_filter, std::nullopt, kPageSize, m_rows).ok()) {
        m_rows.clear();
    }
    // A page shorter than asked for is the last one. With no rows at all m_newestId stays 0, so
    // addNewerRows then asks for the rows after id 0.
    m_atEnd = m_rows.size() < static_cast<std::size_t>(kPageSize);
    for (const history::Event& row : m_rows) {
        m_newestId = std::max(m_newestId, row.id);
    }
}

// The place where the next older page begins: after the last row held. Rows inserted at the front
// do not move it, so paging goes on undisturbed while new events arrive.
std::optional<history::PageCursor> HistoryModel::lastCursor() const {
    if (m_rows.empty()) {
        return std::nullopt;
    }
    return history::PageCursor{.id = m_rows.back().id};
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_atEnd;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    // The cursor is a row id of the store read from. In another store it would mean a different
    // place, so nothing is read until followStore has started over.
    if (parent.isValid() || m_atEnd || !m_feed.store() || m_feed.store() != m_readFrom) {
        return;
    }
    std::vector<history::Event> page;
    if (!m_feed.store()->page(m_filter, lastCursor(), kPageSize, page).ok()) {
        m_atEnd = true;
        return;
    }
    // When the last page happens to be exactly full, this stays false; the next fetch then gets an
    // empty page and sets it.
    m_atEnd = page.size() < static_cast<std::size_t>(kPageSize);
    if (page.empty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.size());
    // The range is inclusive and must be announced before m_rows changes. With 200 rows held and
    // 50 read it is 200 to 249; an empty page would give 200 to 199, hence the return above.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (history::Event& row : page) {
        m_newestId = std::max(m_newestId, row.id);
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

// Puts the events after m_newestId on top of the table without touching the rows below, so the
// view need not be reset.
void HistoryModel::addNewerRows() {
    if (!m_feed.store() || m_feed.store() != m_readFrom) {
        // Ids of two stores cannot be compared, so another store means reading from the start. A
        // store that has gone empties the table; if there was none before either, nothing happens.
        followStore();
        return;
    }
    std::vector<history::Event> newer;
    // A failed read leaves the rows and m_newestId as they are, so the next call asks for the same
    // events again.
    if (!m_feed.store()->newerThan(m_filter, m_newestId, newer).ok() || newer.empty()) {
        return;
    }
    beginInsertRows({}, 0, static_cast<int>(newer.size()) - 1);
    for (const history::Event& row : newer) {
        m_newestId = std::max(m_newestId, row.id);
    }
    m_rows.insert(m_rows.begin(), std::make_move_iterator(newer.begin()),
                  std::make_move_iterator(newer.end()));
    endInsertRows();
}

// Starts from a copy of the rows already loaded and reads on from the last of them, in pages ten
// times as large. The model itself does not grow. After a false return `out` may hold part of the
// rows and must not be used.
bool HistoryModel::allRows(std::vector<history::Event>& out) const {
    out = m_rows;
    if (m_atEnd) {
        return true;
    }
    if (!m_feed.store() || m_feed.store() != m_readFrom) {
        return false;
    }
    std::optional<history::PageCursor> cursor = lastCursor();
    for (;;) {
        // Made anew in each round, so it starts empty and the rows moved out below do not linger.
        std::vector<history::Event> page;
        if (!m_feed.store()->page(m_filter, cursor, 10 * kPageSize, page).ok()) {
            return false;
        }
        if (page.empty()) {
            return true;
        }
        // Without this step the same page would be read again without end. The loop stops at an
        // empty page, so a short last page still costs one more read.
        cursor = history::PageCursor{.id = page.back().id};
        out.insert(out.end(), std::make_move_iterator(page.begin()),
                   std::make_move_iterator(page.end()));
    }
}

// The texts must stand in the order of the column numbers: data() picks one by its column, and the
// CSV export sets them under the headings made by ColumnHeading. An event without a duration gives
// an empty text, which keeps the later CSV fields in place.
std::vector<std::string> HistoryModel::RowTexts(const history::Event& event) {
    const auto duration = event.duration();
    return {
        history::LocalTimeText(event.time),
        Translated(history::DescribeSubject(event)).toStdString(),
        Translated("EventKind", history::KindName(event.kind)).toStdString(),
        duration ? Translated(history::DescribeDuration(*duration)).toStdString() : std::string()};
}

// The table is flat: a valid parent is a cell, and cells have no children.
int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const history::Event& event = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        // Builds all texts of the row to take one, so the cost falls on the cells the view asks
        // for and not on loading.
        return QString::fromStdString(RowTexts(event)[static_cast<std::size_t>(index.column())]);
    }
    if (role == Qt::ToolTipRole && index.column() == TaskColumn && event.taskId) {
        return PlainToolTip(QCoreApplication::translate("HistoryWindow", "%1\n账号：%2")
                                .arg(TaskLabel(event.taskName, *event.taskId),
                                     QString::fromStdString(event.account.userName)));
    }
    // Recoveries and other events get no colour here, so the view draws them in its normal text
    // colour.
    if (role == Qt::ForegroundRole &&
        (event.kind == history::EventKind::Failing || history::IsServiceFailure(event.kind))) {
        return ErrorTextColor(QGuiApplication::palette());
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The vertical header and the other roles are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return ColumnHeading(section);
}

// --- HistoryWindow ---

HistoryWindow::HistoryWindow(HistoryFeed& feed, QWidget* parent)
    : QWidget(parent, Qt::Window), m_feed(feed), m_model(feed, this) {
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QCoreApplication::translate("HistoryWindow", "事件记录"));
    resize(720, 520);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    m_taskFilter = new QComboBox(this);
    m_taskFilter->setObjectName(QStringLiteral("comboTask"));
    m_taskFilter->setMinimumContentsLength(24);
    // Keeps the box at the width set above; otherwise a long task name with its account could
    // widen the whole window.
    m_taskFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // setItemDelegate does not take ownership, so the box is made the delegate's parent to delete
    // it.
    m_taskFilter->setItemDelegate(new GroupedEntryDelegate(m_taskFilter));
    m_failuresOnly =
        new QCheckBox(QCoreApplication::translate("HistoryWindow", "只看异常与恢复"), this);
    m_failuresOnly->setObjectName(QStringLiteral("checkFailuresOnly"));
    auto* exportCsv =
        new QPushButton(QCoreApplication::translate("HistoryWindow", "导出 CSV…"), this);
    exportCsv->setObjectName(QStringLiteral("btnExportCsv"));

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableEvents"));
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Rows of one height: the view never measures the rows it does not show.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(HistoryModel::TimeColumn, 160);
    m_table->setColumnWidth(HistoryModel::TaskColumn, 240);
    m_table->setColumnWidth(HistoryModel::EventColumn, 100);

    m_status = PlainLabel(new QLabel(this));
    m_status->setObjectName(QStringLiteral("labelStatus"));
    ShowAsError(*m_status);
    m_status->setWordWrap(true);

    auto* filters = new QHBoxLayout;
    filters->addWidget(
        new QLabel(QCoreApplication::translate("HistoryWindow", "监控项目："), this));
    filters->addWidget(m_taskFilter, 1);
    filters->addWidget(m_failuresOnly);
    filters->addStretch();
    filters->addWidget(exportCsv);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);

    // Filled before the signals are connected: the model has read its first page in its own
    // constructor, and filling the box must not make it read again.
    fillTaskFilter();
    showStatus();
    connect(m_taskFilter, &QComboBox::currentIndexChanged, this, &HistoryWindow::applyFilters);
    connect(m_failuresOnly, &QCheckBox::toggled, this, &HistoryWindow::applyFilters);
    connect(exportCsv, &QPushButton::clicked, this, &HistoryWindow::OnBnClickedExportCsv);
    connect(&m_feed, &HistoryFeed::rowsAdded, this, &HistoryWindow::onRowsAdded);
    connect(&m_feed, &HistoryFeed::statusChanged, this, [this] {
        showStatus();
        // A count of 1 is the entry for all tasks alone, as when there was no store at the time of
        // filling. A longer list is left as it is and grows through onRowsAdded.
        if (m_feed.store() && m_taskFilter->count() <= 1) {
            fillTaskFilter();
        }
        m_model.followStore();
    });
}

// Lists every task the history knows, those listed before without rows yet and `extra`.
void HistoryWindow::fillTaskFilter(std::vector<history::TaskName> extra) {
    // Clearing and refilling would change the current index several times, each time running
    // applyFilters and reading the store again. The chosen task is put back at the end, so the
    // filter still fits.
    const QSignalBlocker quiet(m_taskFilter);
    // Has to be read before clear(), which drops the item data.
    const QVariant current = m_taskFilter->currentData();
    std::vector<history::TaskName> tasks;
    if (m_feed.store() && !m_feed.store()->tasks(tasks).ok()) {
        tasks.clear();
    }
    for (auto& [task, listed] : m_listed) {
        extra.push_back(std::move(listed));
    }
    // The store's tasks go first. Where a task comes twice, addTaskEntry keeps the first, so the
    // store's name wins over one listed earlier; the stable sort below keeps that order within an
    // account.
    tasks.insert(tasks.end(), std::make_move_iterator(extra.begin()),
                 std::make_move_iterator(extra.end()));
    m_taskFilter->clear();
    m_listed.clear();
    m_groups.clear();
    m_taskFilter->addItem(QCoreApplication::translate("HistoryWindow", "全部监控项目"));
    m_accounts.clear();
    // All accounts must be known before the first entry is added, because their number decides
    // between plain entries and groups.
    for (const history::TaskName& task : tasks) {
        m_accounts.insert(task.task.account);
    }
    // Each account's tasks together, in the order the history lists them.
    std::ranges::stable_sort(tasks, std::less<>(),
                             [](const history::TaskName& task) { return task.task.account; });
    for (const history::TaskName& task : tasks) {
        addTaskEntry(task);
    }
    // findData gives -1 when the entry is not there, which becomes 0, the entry for all tasks.
    m_taskFilter->setCurrentIndex(std::max(0, m_taskFilter->findData(current)));
}

// An entry for `task`, unless it has one. The first task of a second account relists them all,
// each entry then naming its account (user name and service).
void HistoryWindow::addTaskChoice(const history::TaskName& task) {
    // Callers block the box's signals, since adding or relisting entries can move the current
    // index.
    if (m_listed.contains(task.task)) {
        return;
    }
    // With account A listed plainly, a task of B comes here: all entries are rebuilt, now with two
    // accounts and so under headings. A third account takes the same way. While no account is
    // known, the task is simply added.
    if (!m_accounts.empty() && !m_accounts.contains(task.task.account)) {
        fillTaskFilter({task});
        return;
    }
    m_accounts.insert(task.task.account);
    addTaskEntry(task);
}

void HistoryWindow::addTaskEntry(const history::TaskName& task) {
    // Inserts only a task not yet listed, so a later name for the same key does not change its
    // entry.
    if (!m_listed.try_emplace(task.task, task).second) {
        return;
    }
    const QString label = TaskLabel(task.name, task.taskId);
    if (m_accounts.size() <= 1) {
        m_taskFilter->addItem(label, TaskData(task.task));
        return;
    }
    const QString userName = QString::fromStdString(task.task.account.userName);
    const QString service = QString::fromStdString(task.task.account.service);
    // The entry goes last under its account's heading; the account's first entry begins a
    // group with its heading, which cannot be chosen.
    int position = 1;  // after 全部监控项目
    auto group = m_groups.begin();
    for (; group != m_groups.end(); ++group) {
        // Steps over a heading and its tasks. With A having 2 tasks and B 3, A's heading is at 1
        // and B's at 4. A new task of A gets 1 + 3 = 4, pushing B's heading down; one of B gets 4
        // + 4 = 8, the end.
        position += 1 + group->second;
        if (group->first == task.task.account) {
            break;
        }
    }
    if (group == m_groups.end()) {
        m_taskFilter->addItem(
            QCoreApplication::translate("HistoryWindow", "%1 @ %2").arg(userName, service));
        const int heading = m_taskFilter->count() - 1;
        // The box has no call to disable a single entry, so the flags are set on the item in its
        // model, which is a QStandardItemModel unless another was set.
        if (auto* items = qobject_cast<QStandardItemModel*>(m_taskFilter->model())) {
            QStandardItem* item = items->item(heading);
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        // Begins at 0 because the task itself is inserted and counted below.
        group = m_groups.insert(m_groups.end(), {task.task.account, 0});
        position = m_taskFilter->count();
    }
    m_taskFilter->insertItem(
        position,
        QCoreApplication::translate("HistoryWindow", "%1 — %2 @ %3").arg(label, userName, service),
        TaskData(task.task));
    m_taskFilter->setItemData(position, label, kGroupedTextRole);
    // Positions of later entries are summed from these counts, so each insertion has to be
    // counted.
    ++group->second;
}

void HistoryWindow::addTasksOf(const std::vector<history::Event>& rows) {
    // New events may list new tasks, but must not change the filter or make the table start again.
    const QSignalBlocker quiet(m_taskFilter);
    for (const history::Event& row : rows) {
        // Events without a task id belong to no task that could be chosen.
        if (row.taskId) {
            addTaskChoice({.task = {.account = row.account, .taskKey = row.taskKey},
                           .taskId = *row.taskId,
                           .name = row.taskName});
        }
    }
}

// Chooses the task in the box and lets the box's change signal apply the filter. If the task is
// already chosen, no signal comes and the filter in force stays.
void HistoryWindow::setTaskFilter(const std::optional<history::TaskName>& task) {
    if (!task) {
        m_taskFilter->setCurrentIndex(0);
        return;
    }
    {
        // Blocked only while the entry is added. The block has to end before setCurrentIndex
        // below, or the table would keep the old filter.
        const QSignalBlocker quiet(m_taskFilter);
        addTaskChoice(*task);  // a task without rows yet is listed as given
    }
    m_taskFilter->setCurrentIndex(m_taskFilter->findData(TaskData(task->task)));
}

void HistoryWindow::applyFilters() {
    m_model.setFilter({.task = TaskOfData(m_taskFilter->currentData()),
                       .failuresOnly = m_failuresOnly->isChecked()});
}

void HistoryWindow::onRowsAdded() {
    const std::size_t before = m_model.rows().size();
    m_model.addNewerRows();
    // New rows stand at the front, so the growth tells how many to look at: from 100 to 103 rows,
    // the first 3. If the model started over with 40 rows, min gives 40 and the result is 0, where
    // a plain 40 - 100 would wrap round to a huge number.
    const std::size_t added = m_model.rows().size() - std::min(before, m_model.rows().size());
    addTasksOf(
        {m_model.rows().begin(), m_model.rows().begin() + static_cast<std::ptrdiff_t>(added)});
}

void HistoryWindow::showStatus() {
    m_status->setText(m_feed.statusText());
    // Hidden when there is nothing to say, so the label takes no room under the table.
    m_status->setVisible(!m_feed.statusText().isEmpty());
}

void HistoryWindow::OnBnClickedExportCsv() {
    const QString path = AskSaveFileName(
        this, QCoreApplication::translate("HistoryWindow", "导出 CSV"),
        QDir::home().filePath(QCoreApplication::translate("HistoryWindow", "事件记录.csv")),
        QCoreApplication::translate("HistoryWindow", "CSV 文件 (*.csv)"), QStringLiteral(".csv"));
    // An empty path means no file was chosen, which ends the matter without a message.
    if (!path.isEmpty()) {
        exportCsv(path);
    }
}

// Exports the rows that pass the current filter, including those the table has not loaded yet.
// Returns true only once the file is in place; otherwise the reason is shown in a message box.
bool HistoryWindow::exportCsv(const QString& path) {
    QString reason;
    std::vector<history::Event> rows;
    // The rows are read before the file is opened, so a failed read leaves an existing file at
    // `path` untouched.
    if (!m_model.allRows(rows)) {
        reason = QCoreApplication::translate("HistoryWindow", "事件记录读不出来");
    } else {
        // The byte order mark has to come first in the file; spreadsheet programs recognise UTF-8
        // by it.
        std::string text(history::kUtf8Bom);
        std::vector<std::string> headings;
        for (int column = 0; column < HistoryModel::ColumnCount; ++column) {
            headings.push_back(ColumnHeading(column).toStdString());
        }
        text += history::CsvRecord(headings);
        for (const history::Event& row : rows) {
            text += history::CsvRecord(HistoryModel::RowTexts(row));
        }
        // Written beside the target and renamed over it: a failed export leaves no half file.
        QSaveFile file(path);
        // The order matters: commit() is reached only after every byte was accepted. If an earlier
        // step fails, the QSaveFile is destroyed uncommitted and drops what it wrote.
        if (file.open(QIODevice::WriteOnly) &&
            file.write(text.data(), static_cast<qint64>(text.size())) ==
                static_cast<qint64>(text.size()) &&
            file.commit()) {
            return true;
        }
        reason = file.errorString();
    }
    MessageBox::show(
        this, {.text = QCoreApplication::translate("HistoryWindow", "事件记录没有导出到 %1：%2")
                           .arg(QDir::toNativeSeparators(path), reason),
               .caption = QCoreApplication::translate("HistoryWindow", "导出 CSV"),
               .buttons = MessageBox::Buttons::Ok,
               .icon = MessageBox::Icon::Error});
    return false;
}

// Keeps to one history window by looking for an open one among the top-level widgets. `feed` and
// `parent` therefore count only when a new window is made.
HistoryWindow* ShowHistoryWindow(HistoryFeed& feed, QWidget* parent,
                                 const std::optional<history::TaskName>& task) {
    HistoryWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* open = qobject_cast<HistoryWindow*>(widget)) {
            window = open;
            break;
        }
    }
    if (!window) {
        window = new HistoryWindow(feed, parent);
        // Closing deletes the window, so the next call finds none and builds a new one. Callers
        // must not keep the returned pointer beyond that.
        window->setAttribute(Qt::WA_DeleteOnClose);
        PlaceNewWindow(*window, parent);
    }
    // Without a task, a window already open keeps the filter chosen in it.
    if (task) {
        window->setTaskFilter(task);
    }
    // show() does not bring back a minimized window. Clearing just this flag leaves a maximized
    // one maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Draws the outages at once and again whenever the feed adds rows. The connection keeps its own
// copy of the lambda with the task inside, while chart and feed are held by reference.
void ShowOutagesOnChart(ChartWindow& chart, HistoryFeed& feed, history::TaskRef task) {
    auto update = [&chart, &feed, task = std::move(task)] {
        std::vector<history::Outage> outages;
        if (feed.store()) {
            // The range from 0 to the largest value takes in the whole history. Without a store
            // the list stays empty and the chart is given no outages.
            feed.store()->outages(task, 0, std::numeric_limits<history::Seconds>::max(), outages);
        }
        // The time is taken anew at each update, so an outage still open reaches up to the latest
        // one.
        chart.setOutages(std::move(outages), Now());
    };
    update();
    // With the chart as context object, Qt ends the connection when the chart is destroyed, so the
    // lambda does not run on a chart that is gone.
    QObject::connect(&feed, &HistoryFeed::rowsAdded, &chart, update);
}

}  // namespace zarvo
