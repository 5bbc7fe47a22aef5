// The "事件记录" window: the history's rows newest first, read a page at a time as the table
// scrolls, filtered by task and to failures and recoveries, following new rows as they are
// written, exported as CSV. One per program, not modal.
#pragma once

#include "history/history_event.h"
#include "history/history_store.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;

namespace zarvo {

class ChartWindow;
class HistoryFeed;

// The rows of the history under one filter, newest first, fetched page by page from the feed's
// store as the view asks for more.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, TaskColumn, EventColumn, DurationColumn, ColumnCount };
    static constexpr int kPageSize = 200;

    explicit HistoryModel(HistoryFeed& feed, QObject* parent = nullptr);

    // Starts again from the newest rows under `filter`.
    void setFilter(history::EventFilter filter);
    const history::EventFilter& filter() const { return m_filter; }
    // Puts the rows written since the newest one shown on top.
    void addNewerRows();
    // Reads again from the start when the feed's database is another than the one read.
    void followStore();

    const std::vector<history::Event>& rows() const { return m_rows; }
    // Every row under the filter, the ones not fetched yet included, as the table would show
    // them scrolled to the end.
    bool allRows(std::vector<history::Event>& out) const;
    // The texts of one row, column by column, as shown.
    static std::vector<std::string> RowTexts(const history::Event& event);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void reload();
    std::optional<history::PageCursor> lastCursor() const;

    HistoryFeed& m_feed;
    const history::Store* m_readFrom = nullptr;
    history::EventFilter m_filter;
    std::vector<history::Event> m_rows;
    std::int64_t m_newestId = 0;
    bool m_atEnd = false;
};

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(HistoryFeed& feed, QWidget* parent = nullptr);

    // Shows only the rows of one task of one account, or of every task. A task the history
    // has no row of yet is listed by the id and name given.
    void setTaskFilter(const std::optional<history::TaskName>& task);

    // "导出 CSV…": asks for a file name, then exports there.
    void OnBnClickedExportCsv();
    // Writes the rows the table shows under its filters as CSV to `path`: UTF-8 with a byte
    // order mark, a header line, RFC 4180 quoting. A failed write is told in a message box.
    bool exportCsv(const QString& path);

private:
    void fillTaskFilter(std::vector<history::TaskName> extra = {});
    void addTaskChoice(const history::TaskName& task);
    void addTaskEntry(const history::TaskName& task);
    void addTasksOf(const std::vector<history::Event>& rows);
    void applyFilters();
    void showStatus();
    void onRowsAdded();

    HistoryFeed& m_feed;
    HistoryModel m_model;
    // Child widgets, owned by their Qt parents.
    QComboBox* m_taskFilter = nullptr;
    QCheckBox* m_failuresOnly = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_status = nullptr;
    // The accounts the task filter lists tasks of: with more than one, each entry names its
    // account.
    std::set<history::AccountKey> m_accounts;
    // The tasks the filter lists, each with the id and name its entry shows.
    std::map<history::TaskRef, history::TaskName> m_listed;
    // With more than one account: the accounts in the filter's order, each with the number of
    // task entries under its heading.
    std::vector<std::pair<history::AccountKey, int>> m_groups;
};

// Opens the program's history window, or raises the one that is open; with `task`, filtered to
// that task of its account.
HistoryWindow* ShowHistoryWindow(HistoryFeed& feed, QWidget* parent,
                                 const std::optional<history::TaskName>& task = std::nullopt);

// Shades the outages of `task` (of its account, never another's task of the same id) from the
// history on `chart`, and keeps them current as rows are written.
void ShowOutagesOnChart(ChartWindow& chart, HistoryFeed& feed, history::TaskRef task);

}  // namespace zarvo
