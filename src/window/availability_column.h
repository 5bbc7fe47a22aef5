// The task tree's second column: each task's availability over the last 7 days and a strip of
// its last 30, read from its stored report off the user-interface thread; and the summary line
// beside the report list.
#pragma once

#include "availability/availability.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <unordered_map>

#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QModelIndex;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zarvo {

class AvailabilityColumn : public QObject {
    Q_OBJECT

public:
    static constexpr int kColumn = 1;

    // Adds the column to `tree`, shown or hidden as `shown` says. The header's context menu
    // shows and hides it; `keep` is told the choice.
    AvailabilityColumn(QTreeWidget& tree, bool shown, std::function<void(bool shown)> keep,
                       QObject* parent);

    bool isShown() const;
    void setShown(bool shown);

    // Reads the reports of the tasks under `root` in `folder` (empty: the working directory) on
    // a pool thread and shows their figures once read; the tasks the root has by then that were
    // read get theirs, unless a later refresh of the same root has begun meanwhile.
    void refresh(QTreeWidgetItem* root, const std::filesystem::path& folder);

    // The one thread the availability figures and reports are read and written on, one job
    // after another; it stays once started, so the program's threads do not vary with them.
    QThreadPool& readers() { return m_readers; }

    // Whether a refresh's reports are still being read.
    bool isReading() const { return m_reading > 0; }

signals:
    // A refresh has shown its figures.
    void refreshed();

private:
    // The values of `date` in the report of the task at `index`, read from its file: the strip
    // keeps only each day's class.
    availability::DayValues dayOf(const QModelIndex& index, availability::Date date) const;

    QTreeWidget& m_tree;
    std::function<void(bool)> m_keep;
    // Where each root's reports lie, as its last refresh was told.
    std::unordered_map<const QTreeWidgetItem*, std::filesystem::path> m_folders;
    // The last full refresh of each root: a refresh that a later one overtook shows nothing.
    std::unordered_map<const QTreeWidgetItem*, std::uint64_t> m_latest;
    std::uint64_t m_refreshes = 0;
    int m_reading = 0;  // refreshes whose reports are being read
    QThreadPool m_readers;
};

// "近 7 天可用率 99.95 %，近 30 天 99.80 %，30 天平均响应时间 120 ms".
QString AvailabilitySummary(const availability::RecentFigures& recent);
// The recent figures of the report in `file`, as of today.
availability::RecentFigures RecentFiguresOf(const std::filesystem::path& file);

}  // namespace zarvo
