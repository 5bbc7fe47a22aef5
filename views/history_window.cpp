/*
 * Shows recorded events in a table window with a task filter, a failures filter and a CSV export,
 * and hands a task's outages to a chart. HistoryModel reads the feed's store page by page as the
 * view scrolls and puts later rows in front. It keeps in readFrom_ the store its rows came from,
 * since cursors and ids of one store do not carry over to another, and reloads when the feed has
 * changed stores. HistoryWindow turns its widgets into the model's filter and reacts to the feed's
 * rowsAdded and statusChanged signals. Table and export share RowTexts and ColumnHeading, so their
 * texts agree.
 */
#include "views/history_window.h"

#include "history/csv.h"
#include "session/history_feed.h"
#include "session/modal_guard.h"
#include "ui/message_box.h"
#include "ui/save_file_dialog.h"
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
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace zarvo {

namespace {

// Both values go in through one arg() call, which replaces the markers in a single pass: a task
// name that itself contains "%2" is shown as it is and does not swallow the id.
QString TaskLabel(const std::string& name, const std::string& taskId) {
    return QCoreApplication::translate("HistoryWindow", "%1（%2）")
        .arg(QString::fromStdString(name), QString::fromStdString(taskId));
}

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

// Whole seconds since the epoch, the unit of the event times; the cast cuts the fraction off, so
// 12.9 s becomes 12.
history::Seconds Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// --- HistoryModel ---

HistoryModel::HistoryModel(HistoryFeed& feed, QObject* parent)
    : QAbstractTableModel(parent), feed_(feed) {
    // No model reset around this call: no view can be attached while the model is still being
    // constructed.
    reload();
}

// A new filter invalidates the loaded rows, the cursor taken from the last of them and newestId_,
// so everything is read again from the first page. The reset signals make the view drop its
// indexes and scroll state before rows_ changes.
void HistoryModel::setFilter(history::EventFilter filter) {
    filter_ = std::move(filter);
    beginResetModel();
    reload();
    endResetModel();
}

void HistoryModel::followStore() {
    // Also true when the store has gone away or has just appeared. setFilter takes its argument by
    // value, so passing filter_ itself is a plain way to reload with the same filter.
    if (feed_.store() != readFrom_) {
        setFilter(filter_);
    }
}

void HistoryModel::reload() {
    rows_.clear();
    newestId_ = 0;
    atEnd_ = false;
    readFrom_ = feed_.store();
    if (!readFrom_) {
        // With no store there is nothing to page through, and this keeps canFetchMore from asking.
        atEnd_ = true;
        return;
    }
    // Only the first page: the view asks for more as it scrolls.
    if (!feed_.store()->page(filter_, std::nullopt, kPageSize, rows_).ok()) {
        // Whatever a failed read left behind is dropped. The table is then empty and atEnd_
        // becomes true below, because 0 rows are fewer than a page.
        rows_.clear();
    }
    atEnd_ = rows_.size() < static_cast<std::size_t>(kPageSize);
    // The highest id is searched for, not taken from the first row, because paging goes by time
    // first and the row on top need not have the highest id.
    for (const history::Event& row : rows_) {
        newestId_ = std::max(newestId_, row.id);
    }
}

std::optional<history::PageCursor> HistoryModel::lastCursor() const {
    if (rows_.empty()) {
        return std::nullopt;
    }
    // The position after which the next page starts. The id is needed beside the time: several
    // events can share one time, and the time alone could not tell which of them are already
    // loaded.
    return history::PageCursor{.time = rows_.back().time, .id = rows_.back().id};
}

// The view calls this while scrolling and calls fetchMore as long as it returns true. Cells have
// no children, so a valid parent has nothing to fetch.
bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void HistoryModel::fetchMore(const QModelIndex& parent) {
    // A cursor from the old store must not be used on a new one. Between a change of store and
    // followStore the rows on show therefore stay as they are.
    if (parent.isValid() || atEnd_ || !feed_.store() || feed_.store() != readFrom_) {
        return;
    }
    std::vector<history::Event> page;
    if (!feed_.store()->page(filter_, lastCursor(), kPageSize, page).ok()) {
        // Ends the paging, or the view would repeat the failing read at every scroll. The next
        // reload sets the flag anew.
        atEnd_ = true;
        return;
    }
    // A short page is the last one. A full page leaves the question open: with a page size of 100
    // and exactly 100 matching rows, one more read returns nothing, and that empty page sets the
    // flag.
    atEnd_ = page.size() < static_cast<std::size_t>(kPageSize);
    if (page.empty()) {
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // The range is inclusive: with 200 rows loaded and 50 new ones it runs from 200 to 249. An
    // empty page would give an invalid range, hence the return above.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (history::Event& row : page) {
        newestId_ = std::max(newestId_, row.id);
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

void HistoryModel::addNewerRows() {
    // newestId_ belongs to the store it was read from, so after a change of store the model
    // reloads and does not ask for newer rows. The reload brings in the added rows as well.
    if (!feed_.store() || feed_.store() != readFrom_) {
        followStore();
        return;
    }
    std::vector<history::Event> newer;
    // On a failed read newestId_ stays unchanged, so the next call asks for the same rows again.
    // With an empty table newestId_ is 0 and the query starts from there.
    if (!feed_.store()->newerThan(filter_, newestId_, newer).ok() || newer.empty()) {
        return;
    }
    beginInsertRows({}, 0, static_cast<int>(newer.size()) - 1);
    // The ids are read before the insertion below moves the events out of newer. Raising newestId_
    // here keeps the next call from inserting the same rows twice.
    for (const history::Event& row : newer) {
        newestId_ = std::max(newestId_, row.id);
    }
    rows_.insert(rows_.begin(), std::make_move_iterator(newer.begin()),
                 std::make_move_iterator(newer.end()));
    endInsertRows();
}

// Collects the rows for the export without changing the model: it copies the loaded ones and reads
// on from the last of them with a cursor of its own, so the table does not grow. When it returns
// false, out may hold only part of the rows and must not be used.
bool HistoryModel::allRows(std::vector<history::Event>& out) const {
    out = rows_;
    if (atEnd_) {
        return true;
    }
    if (!feed_.store() || feed_.store() != readFrom_) {
        return false;
    }
    std::optional<history::PageCursor> cursor = lastCursor();
    for (;;) {
        std::vector<history::Event> page;
        // Larger pages than for scrolling mean fewer queries, as no view waits for the first rows.
        // The loop ends at an empty page, so a short page costs one further read.
        if (!feed_.store()->page(filter_, cursor, 10 * kPageSize, page).ok()) {
            return false;
        }
        if (page.empty()) {
            return true;
        }
        // Taken before the events are moved out of the page below.
        cursor = history::PageCursor{.time = page.back().time, .id = page.back().id};
        out.insert(out.end(), std::make_move_iterator(page.begin()),
                   std::make_move_iterator(page.end()));
    }
}

// The texts must stand in the order of the column numbers: data() picks one by column, and the CSV
// export writes them under headings made by counting the columns up. An event without a duration
// gets an empty text, which keeps the count right.
std::vector<std::string> HistoryModel::RowTexts(const history::Event& event) {
    const auto duration = event.duration();
    return {
        history::LocalTimeText(event.time),
        Translated(history::DescribeSubject(event)).toStdString(),
        Translated("EventKind", history::KindName(event.kind)).toStdString(),
        duration ? Translated(history::DescribeDuration(*duration)).toStdString() : std::string()};
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A table has rows only under the invalid root index; returning them for a cell as well would
    // make the model look like a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const history::Event& event = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(RowTexts(event)[static_cast<std::size_t>(index.column())]);
    }
    // Only events that belong to a task have an id and an account to show here; the others get no
    // tooltip.
    if (role == Qt::ToolTipRole && index.column() == TaskColumn && event.taskId) {
        return QCoreApplication::translate("HistoryWindow", "%1\n账号：%2")
            .arg(TaskLabel(event.taskName, *event.taskId), QString::fromStdString(event.account));
    }
    if (role == Qt::ForegroundRole &&
        (event.kind == history::EventKind::Failing || history::IsServiceFailure(event.kind))) {
        // The same red as the status label: 183, 28, 28 is #b71c1c.
        return QColor(183, 28, 28);
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return ColumnHeading(section);
}

// --- HistoryWindow ---

HistoryWindow::HistoryWindow(HistoryFeed& feed, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(feed), model_(feed, this) {
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QCoreApplication::translate("HistoryWindow", "事件记录"));
    resize(720, 520);

    taskFilter_ = new QComboBox(this);
    taskFilter_->setObjectName(QStringLiteral("comboTask"));
    // The width follows this fixed length and not the longest entry, so a long task name cannot
    // stretch the window.
    taskFilter_->setMinimumContentsLength(24);
    taskFilter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    failuresOnly_ =
        new QCheckBox(QCoreApplication::translate("HistoryWindow", "只看异常与恢复"), this);
    failuresOnly_->setObjectName(QStringLiteral("checkFailuresOnly"));
    auto* exportCsv =
        new QPushButton(QCoreApplication::translate("HistoryWindow", "导出 CSV…"), this);
    exportCsv->setObjectName(QStringLiteral("btnExportCsv"));

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("tableEvents"));
    // The view does not take ownership; the model is a member of the window.
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Rows of one height: the view never measures the rows it does not show.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(HistoryModel::TimeColumn, 160);
    table_->setColumnWidth(HistoryModel::TaskColumn, 240);
    table_->setColumnWidth(HistoryModel::EventColumn, 100);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("labelStatus"));
    status_->setStyleSheet(QStringLiteral("color: #b71c1c;"));
    status_->setWordWrap(true);

    auto* filters = new QHBoxLayout;
    filters->addWidget(
        new QLabel(QCoreApplication::translate("HistoryWindow", "监控项目："), this));
    filters->addWidget(taskFilter_, 1);
    filters->addWidget(failuresOnly_);
    filters->addStretch();
    filters->addWidget(exportCsv);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(table_, 1);
    layout->addWidget(status_);

    fillTaskFilter();
    showStatus();
    connect(taskFilter_, &QComboBox::currentIndexChanged, this, &HistoryWindow::applyFilters);
    connect(failuresOnly_, &QCheckBox::toggled, this, &HistoryWindow::applyFilters);
    connect(exportCsv, &QPushButton::clicked, this, &HistoryWindow::OnBnClickedExportCsv);
    connect(&feed_, &HistoryFeed::rowsAdded, this, &HistoryWindow::onRowsAdded);
    connect(&feed_, &HistoryFeed::statusChanged, this, [this] {
        showStatus();
        // One entry or none means that the list holds at most the entry for all tasks, as when the
        // window was opened before the store was there. Later tasks come in through addTasksOf, so
        // a filled list is not rebuilt.
        if (feed_.store() && taskFilter_->count() <= 1) {
            fillTaskFilter();
        }
        model_.followStore();
    });
}

void HistoryWindow::fillTaskFilter() {
    // Clearing, adding the first entry and choosing the index would each emit currentIndexChanged
    // and make applyFilters query the store again.
    const QSignalBlocker quiet(taskFilter_);
    const QVariant current = taskFilter_->currentData();
    taskFilter_->clear();
    taskFilter_->addItem(QCoreApplication::translate("HistoryWindow", "全部监控项目"));
    std::vector<history::TaskName> tasks;
    if (feed_.store() && feed_.store()->tasks(tasks).ok()) {
        for (const history::TaskName& task : tasks) {
            taskFilter_->addItem(TaskLabel(task.name, task.taskId),
                                 QString::fromStdString(task.taskId));
        }
    }
    // findData returns -1 for a task that is no longer listed, and max turns that into 0, the
    // entry for all tasks.
    taskFilter_->setCurrentIndex(std::max(0, taskFilter_->findData(current)));
}

void HistoryWindow::addTasksOf(const std::vector<history::Event>& rows) {
    const QSignalBlocker quiet(taskFilter_);
    for (const history::Event& row : rows) {
        // The combo box itself is searched, so a task with several rows in one batch is added only
        // once.
        if (row.taskId && taskFilter_->findData(QString::fromStdString(*row.taskId)) < 0) {
            taskFilter_->addItem(TaskLabel(row.taskName, *row.taskId),
                                 QString::fromStdString(*row.taskId));
        }
    }
}

// Choosing the index emits currentIndexChanged, which runs applyFilters. If the entry is already
// chosen no signal comes and the model keeps its rows.
void HistoryWindow::setTaskFilter(const std::optional<std::string>& taskId) {
    if (!taskId) {
        taskFilter_->setCurrentIndex(0);
        return;
    }
    int index = taskFilter_->findData(QString::fromStdString(*taskId));
    if (index < 0) {
        // A task without rows yet: its id stands for it until it has a name here.
        taskFilter_->addItem(TaskLabel({}, *taskId), QString::fromStdString(*taskId));
        index = taskFilter_->count() - 1;
    }
    taskFilter_->setCurrentIndex(index);
}

void HistoryWindow::applyFilters() {
    // The first entry carries no data, so its invalid QVariant becomes nullopt, which stands for
    // all tasks.
    const QVariant task = taskFilter_->currentData();
    model_.setFilter(
        {.taskId = task.isValid() ? std::optional(task.toString().toStdString()) : std::nullopt,
         .failuresOnly = failuresOnly_->isChecked()});
}

void HistoryWindow::onRowsAdded() {
    const std::size_t before = model_.rows().size();
    model_.addNewerRows();
    // New rows stand at the front, so 200 rows before and 203 after mean that the first 3 are new.
    // A reload can also shrink the table: from 300 to 200 rows, min makes this 200 - 200 = 0,
    // where the plain unsigned difference would wrap round to a huge count.
    const std::size_t added = model_.rows().size() - std::min(before, model_.rows().size());
    addTasksOf({model_.rows().begin(), model_.rows().begin() + static_cast<std::ptrdiff_t>(added)});
}

void HistoryWindow::showStatus() {
    status_->setText(feed_.statusText());
    status_->setVisible(!feed_.statusText().isEmpty());
}

void HistoryWindow::OnBnClickedExportCsv() {
    const QString path = AskSaveFileName(
        this, QCoreApplication::translate("HistoryWindow", "导出 CSV"),
        QDir::home().filePath(QCoreApplication::translate("HistoryWindow", "事件记录.csv")),
        QCoreApplication::translate("HistoryWindow", "CSV 文件 (*.csv)"), QStringLiteral(".csv"));
    if (!path.isEmpty()) {
        exportCsv(path);
    }
}

bool HistoryWindow::exportCsv(const QString& path) {
    QString reason;
    std::vector<history::Event> rows;
    if (!model_.allRows(rows)) {
        reason = QCoreApplication::translate("HistoryWindow", "事件记录读不出来");
    } else {
        // The byte order mark lets spreadsheet programs recognise the text as UTF-8; without it
        // the Chinese headings may be read in a local code page.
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
        // A short write counts as a failure too. The target is replaced only by commit(); if any
        // step fails, the QSaveFile discards its temporary file on destruction.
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

// Keeps to one history window: an open one is reused with the feed it was made with, and the feed
// and parent given here serve only a new one. Without a taskId a reused window keeps its present
// filter.
HistoryWindow* ShowHistoryWindow(HistoryFeed& feed, QWidget* parent,
                                 const std::optional<std::string>& taskId) {
    HistoryWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* open = qobject_cast<HistoryWindow*>(widget)) {
            window = open;
            break;
        }
    }
    if (!window) {
        window = new HistoryWindow(feed, parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (taskId) {
        window->setTaskFilter(taskId);
    }
    // Clears only the minimized flag, so a maximized window stays maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void ShowOutagesOnChart(ChartWindow& chart, HistoryFeed& feed, const std::string& taskId) {
    // taskId is copied because the lambda outlives this call; the chart and the feed are held by
    // reference.
    auto update = [&chart, &feed, taskId] {
        std::vector<history::Outage> outages;
        if (feed.store()) {
            feed.store()->outages(taskId, 0, std::numeric_limits<history::Seconds>::max(), outages);
        }
        // Without a store the list is empty, which replaces the outages the chart was given
        // before.
        chart.setOutages(std::move(outages), Now());
    };
    update();
    // With the chart as context object Qt drops the connection when the chart is destroyed, so the
    // lambda is not called with a dangling reference to it.
    QObject::connect(&feed, &HistoryFeed::rowsAdded, &chart, update);
}

}  // namespace zarvo
