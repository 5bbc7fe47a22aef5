// The response-time and availability chart of one task: its report file read through the same
// reader as the report list, drawn as a line (average), a band (minimum to maximum) and bars
// (availability on a second axis).
#pragma once

#include "history/outage_days.h"
#include "monitor/report_rows.h"
#include "monitor/report_series.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QAreaSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QStackedWidget;
class QValueAxis;

namespace zarvo {

class ChartWindow : public QWidget {
    Q_OBJECT
public:
    // The chart of the task named `taskName`, read from `reportFile`; a task without a report
    // file (its id is no plain file name) has nothing to draw. Reads the file at once.
    ChartWindow(const QString& taskName, std::optional<std::string> reportFile,
                QWidget* parent = nullptr);
    ~ChartWindow() override;

    // Reads the report file anew and draws again when its rows differ from those drawn.
    void reload();

    // Says in the window that the task is no longer in the account; the last data stays.
    void setTaskGone(bool gone);
    bool isTaskGone() const { return m_taskGone; }

    // "保存图片…": asks for a file name, then saves there.
    void OnBnClickedSaveImage();
    // Saves the chart as a PNG image at `path`. A failed write is told in a message box.
    bool saveImage(const QString& path);

    // The hover text of the day under `position` (chart view coordinates), empty off the days.
    QString describeDayAt(QPoint position) const;

    // The task's outages from the history, shaded on the days where they fall; an outage
    // without an end lasts until `now`.
    void setOutages(std::vector<history::Outage> outages, history::Seconds now);

    // Seams for tests and the benchmark: the series drawn, and how often they were drawn from
    // newly read rows (a redraw skipped is invisible on screen).
    const ReportSeries& series() const { return m_series; }
    int drawCount() const { return m_drawCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildChart();
    void draw();
    void drawDateAxis();
    void drawOutages();
    void showOutageBands();
    void hideOutageBands();

    QString m_title;  // as it reads; the window's title holds it marked up for Qt
    std::optional<std::string> m_reportFile;
    ReportRows m_rows;
    ReportSeries m_series;
    int m_drawCount = 0;
    bool m_taskGone = false;
    std::vector<history::Outage> m_outages;
    history::Seconds m_outagesNow = 0;

    // Child widgets and chart items, owned by their Qt parents.
    QLabel* m_goneNotice = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_noData = nullptr;
    QChartView* m_chartView = nullptr;
    QChart* m_chart = nullptr;
    QCategoryAxis* m_dateAxis = nullptr;
    QValueAxis* m_responseAxis = nullptr;
    QValueAxis* m_uptimeAxis = nullptr;
    QLineSeries* m_averageLine = nullptr;
    QAreaSeries* m_rangeBand = nullptr;
    QAreaSeries* m_uptimeBars = nullptr;
    QAreaSeries* m_outageBands = nullptr;  // made when there are outages to shade
};

}  // namespace zarvo
