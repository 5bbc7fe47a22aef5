/*
 * Gives a task tree a second column in which a delegate draws a text and a strip of coloured days
 * from the figures each item holds. A refresh collects keys and report paths from the tree, reads
 * the reports on the reader thread and then hands the figures back to the items by key. Painting
 * touches no file; the tooltip of a single day reads the report again. Each refresh takes a
 * number, and only the newest one of a root may set figures. The folder it was given is remembered
 * per root, so a root needs a refresh before its days can be looked up.
 */
#include "window/availability_column.h"

#include "monitor/reports.h"
#include "report/figure_text.h"
#include "session/background_work.h"
#include "ui/plain_text.h"
#include "window/task_item.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QToolTip>
#include <QTreeWidget>

#include <ctime>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

using availability::RecentFigures;

constexpr int kTextWidth = 54;
constexpr int kCellWidth = 4;  // 3 px of colour and 1 px of gap
// Text, strip and a margin of 6 px: with 30 days that is 54 + 30 * 4 + 6 = 180 px.
constexpr int kColumnWidth = kTextWidth + availability::kStripDays * kCellWidth + 6;

// Null for an item that has no figures yet; callers have to check. The object belongs to the item,
// so the pointer is for use at once.
const RecentFigures* RecentOf(const QModelIndex& index) {
    return index.data(kRecentFiguresRole).value<const RecentFigures*>();
}

// The text, then a cell per day, oldest first, coloured by its class.
class StripDelegate final : public QStyledItemDelegate {
public:
    // `dayOf` reads the values of one day of a task's report, for its tooltip.
    using DayReader =
        std::function<availability::DayValues(const QModelIndex&, availability::Date)>;
    StripDelegate(DayReader dayOf, QObject* parent)
        : QStyledItemDelegate(parent), m_dayOf(std::move(dayOf)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);  // background, selection and text
        const RecentFigures* recent = RecentOf(index);
        if (!recent) {
            return;
        }
        const QRect cells = stripRect(option.rect);
        // Saved and restored because the view paints its other cells with the same painter, which
        // would otherwise keep this pen and brush.
        painter->save();
        painter->setPen(Qt::NoPen);
        for (std::size_t day = 0; day < recent->classes.size(); ++day) {
            painter->setBrush(report::DayColour(recent->classes[day], option.palette));
            painter->drawRect(cells.left() + static_cast<int>(day) * kCellWidth, cells.top(),
                              kCellWidth - 1, cells.height());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(kColumnWidth);
        return size;
    }

    // Over the strip the tip tells of the day under the pointer, elsewhere in the cell it gives
    // the summary. Without figures, or for another kind of help, the base class decides.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const RecentFigures* recent = RecentOf(index);
        if (event->type() != QEvent::ToolTip || !recent) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        const QRect cells = stripRect(option.rect);
        // 9 px into the strip gives 9 / 4 = 2, the third day; the gap after a cell counts to that
        // cell. Division rounds towards zero, so 3 px left of the strip would give day 0 too,
        // which is why the position itself is compared below.
        const int day = (event->pos().x() - cells.left()) / kCellWidth;
        QString tip;
        if (event->pos().x() >= cells.left() && day >= 0 && day < availability::kStripDays) {
            tip = report::DayTipText(m_dayOf(index, recent->dayAt(day)));
        } else {
            tip = AvailabilitySummary(*recent);
        }
        QToolTip::showText(event->globalPos(), PlainToolTip(tip), view);
        return true;
    }

private:
    DayReader m_dayOf;

    // paint and helpEvent share this, so the day pointed at is the day drawn. The strip is 8 px
    // lower than the cell but at least 4 px, and centred: a 24 px cell gives 16 px starting 4 px
    // down, a 10 px cell gives 4 px starting 3 px down.
    static QRect stripRect(const QRect& cell) {
        const int height = std::max(cell.height() - 8, 4);
        return {cell.left() + kTextWidth, cell.top() + (cell.height() - height) / 2,
                availability::kStripDays * kCellWidth, height};
    }
};

}  // namespace

AvailabilityColumn::AvailabilityColumn(QTreeWidget& tree, bool shown,
                                       std::function<void(bool)> keep, QObject* parent)
    : QObject(parent), m_tree(tree), m_keep(std::move(keep)) {
    m_readers.setMaxThreadCount(1);
    m_readers.setExpiryTimeout(-1);
    m_tree.setColumnCount(2);
    m_tree.setHeaderLabels({QCoreApplication::translate("AvailabilityColumn", "监控项目"),
                            QCoreApplication::translate("AvailabilityColumn", "近 7 天可用率")});
    m_tree.setHeaderHidden(false);
    // The view does not take ownership of a delegate, so the tree is made its parent and deletes
    // it.
    m_tree.setItemDelegateForColumn(
        kColumn, new StripDelegate([this](const QModelIndex& index,
                                          availability::Date date) { return dayOf(index, date); },
                                   &m_tree));
    QHeaderView* header = m_tree.header();
    header->setSectionResizeMode(kColumn, QHeaderView::Fixed);
    header->resizeSection(kColumn, kColumnWidth);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](QPoint at) {
        QMenu menu;
        QAction* action =
            menu.addAction(QCoreApplication::translate("AvailabilityColumn", "显示近 7 天可用率"));
        action->setObjectName(QStringLiteral("actionAvailabilityColumn"));
        action->setCheckable(true);
        action->setChecked(isShown());
        // Connected after setChecked, so the tick set for the present state does not count as a
        // choice and is not passed to m_keep.
        connect(action, &QAction::toggled, this, [this](bool checked) {
            setShown(checked);
            m_keep(checked);
        });
        menu.exec(header->mapToGlobal(at));
    });
    setShown(shown);
}

bool AvailabilityColumn::isShown() const {
    return !m_tree.isColumnHidden(kColumn);
}

void AvailabilityColumn::setShown(bool shown) {
    m_tree.setColumnHidden(kColumn, !shown);
}

void AvailabilityColumn::refresh(QTreeWidgetItem* root, const std::filesystem::path& folder) {
    if (!root) {
        return;
    }
    // Tree items may be used only on the user-interface thread, so the job gets copies of keys and
    // paths and no item.
    std::vector<std::pair<std::string, std::filesystem::path>> reports;
    reports.reserve(static_cast<std::size_t>(root->childCount()));
    for (int i = 0; i < root->childCount(); ++i) {
        const auto* item = static_cast<const TaskItem*>(root->child(i));
        if (const auto fileName = ReportFileName(item->id())) {
            reports.emplace_back(item->key(), folder / *fileName);
        } else {
            // A task without a report name keeps its place with an empty path. The job then works
            // out its figures from no rows, so it gets figures as well.
            reports.emplace_back(item->key(), std::filesystem::path());
        }
    }
    m_folders[root] = folder;
    // A refresh supersedes every one of the same root before it.
    const std::uint64_t generation = m_latest[root] = ++m_refreshes;
    ++m_reading;
    using Figures = std::unordered_map<std::string, std::shared_ptr<const RecentFigures>>;
    // Taken once for the whole job, so all tasks are measured against the same day even if
    // midnight passes while reading.
    const availability::Date today = availability::LocalDate(std::time(nullptr));
    RunInBackground(
        m_readers, this,
        [reports = std::move(reports), today] {
            ReturnFreedMemory(reports.size());  // the reports' before their figures come
            Figures figures;
            figures.reserve(reports.size());
            for (const auto& [key, file] : reports) {
                figures.emplace(
                    key,
                    std::make_shared<const RecentFigures>(availability::Recent(
                        file.empty() ? std::nullopt : availability::ReadDailyRows(file), today)));
            }
            return figures;
        },
        [this, root, generation](const Figures& figures) {
            // Counted down before the check, so an overtaken refresh also ends isReading. If
            // refreshes 5 and 6 of one root overlap, m_latest holds 6 and the figures of 5 are
            // dropped without a signal.
            --m_reading;
            // The root may have gone meanwhile: only an item still at the top is touched.
            if (m_latest[root] != generation) {
                return;
            }
            // The search only compares pointers, so a root that was deleted is not read here.
            const int index = m_tree.indexOfTopLevelItem(root);
            if (index >= 0) {
                for (int i = 0; i < root->childCount(); ++i) {
                    auto* item = static_cast<TaskItem*>(root->child(i));
                    // Matched by key, not by position, since tasks may have come, gone or moved
                    // during the reading. A new one keeps what it has until the next refresh.
                    if (const auto found = figures.find(item->key()); found != figures.end()) {
                        item->setRecent(found->second);
                    }
                }
                m_tree.viewport()->update();
            }
            emit refreshed();
        });
}

// Reads the file on the calling thread, here for a tooltip. Without an item, a report name or a
// refreshed root, the result carries just the date.
availability::DayValues AvailabilityColumn::dayOf(const QModelIndex& index,
                                                  availability::Date date) const {
    const auto* item = static_cast<const TaskItem*>(m_tree.itemFromIndex(index));
    const auto fileName = item ? ReportFileName(item->id()) : std::nullopt;
    const auto folder = item && item->parent() ? m_folders.find(item->parent()) : m_folders.end();
    if (!fileName || folder == m_folders.end()) {
        return {.date = date};
    }
    return availability::DayOf(availability::ReadDailyRows(folder->second / *fileName), date);
}

QString AvailabilitySummary(const RecentFigures& recent) {
    return QCoreApplication::translate("AvailabilityColumn",
                                       "近 7 天可用率 %1，近 30 天 %2，30 天平均响应时间 %3")
        .arg(report::PercentText(recent.sevenDays), report::PercentText(recent.thirtyDays),
             report::ResponseText(recent.thirtyDayResponseMs));
}

// Waits for the file, so showAvailabilitySummary calls it from a pool thread.
RecentFigures RecentFiguresOf(const std::filesystem::path& file) {
    return availability::Recent(availability::ReadDailyRows(file),
                                availability::LocalDate(std::time(nullptr)));
}

}  // namespace zarvo
