#include "ui/report_list.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <array>

namespace zarvo {

namespace {

// The list's columns in the order of a report row's fields.
struct ReportColumn {
    const char* heading;
    bool alignRight;
    int width;
};

constexpr std::array<ReportColumn, ReportRows::kColumns> kReportColumns{{
    {.heading = QT_TRANSLATE_NOOP("ReportList", "日期"), .alignRight = false, .width = 75},
    {.heading = QT_TRANSLATE_NOOP("ReportList", "可用率"), .alignRight = true, .width = 60},
    {.heading = QT_TRANSLATE_NOOP("ReportList", "平均"), .alignRight = true, .width = 50},
    {.heading = QT_TRANSLATE_NOOP("ReportList", "最小"), .alignRight = true, .width = 50},
    {.heading = QT_TRANSLATE_NOOP("ReportList", "最大"), .alignRight = true, .width = 60},
}};

}  // namespace

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return m_columnsShown ? ReportRows::kColumns : 1;
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(m_rows.row(static_cast<std::size_t>(index.row()))[column]);
    }
    if (role == Qt::TextAlignmentRole && m_columnsShown) {
        const auto horizontal = kReportColumns[column].alignRight ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(Qt::Alignment(horizontal | Qt::AlignVCenter));
    }
    return {};
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !m_columnsShown || section < 0 ||
        section >= ReportRows::kColumns) {
        return {};
    }
    const ReportColumn& column = kReportColumns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        return QCoreApplication::translate("ReportList", column.heading);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(
            Qt::Alignment((column.alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

void ReportTableModel::setColumnsShown(bool shown) {
    beginResetModel();
    m_columnsShown = shown;
    endResetModel();
}

void ReportTableModel::edit(const std::function<void(ReportRows&)>& change) {
    beginResetModel();
    change(m_rows);
    endResetModel();
}

ReportListView::ReportListView(QWidget* parent) : QTableView(parent) {
    setModel(&m_model);
    setShowGrid(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // One stop in the tab chain: the arrow keys move inside, Tab leaves.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void ReportListView::showReportColumns() {
    m_model.setColumnsShown(true);
    horizontalHeader()->show();
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int column = 0; column < ReportRows::kColumns; ++column) {
        setColumnWidth(column, kReportColumns[static_cast<std::size_t>(column)].width);
    }
}

void ReportListView::deleteAllItems() {
    m_model.edit([](ReportRows& rows) { rows.deleteAllItems(); });
}

}  // namespace zarvo
