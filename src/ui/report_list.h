// The report list: a table view over the report rows of the selected task.
#pragma once

#include "monitor/report_rows.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>

namespace zarvo {

class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setColumnsShown(bool shown);
    // Changes the rows in one step; the view is told once, afterwards.
    void edit(const std::function<void(ReportRows&)>& change);
    const ReportRows& rows() const { return m_rows; }

private:
    ReportRows m_rows;
    bool m_columnsShown = false;
};

// Starts as a plain view without columns, like an icon view; showReportColumns turns it into
// the report view with its five columns, grid lines and whole-row selection.
class ReportListView : public QTableView {
    Q_OBJECT
public:
    explicit ReportListView(QWidget* parent = nullptr);

    void showReportColumns();

    void deleteAllItems();
    void edit(const std::function<void(ReportRows&)>& change) { m_model.edit(change); }

private:
    ReportTableModel m_model;
};

}  // namespace zarvo
