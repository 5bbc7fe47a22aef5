#include "views/chart_window.h"

#include "monitor/reports.h"
#include "session/modal_guard.h"
#include "ui/message_box.h"
#include "ui/save_file_dialog.h"
#include "ui/translation.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <set>

namespace zarvo {

namespace {

constexpr int kMaxDateLabels = 6;
// Up to this many days every average gets a visible point, so that a single day shows too.
constexpr std::size_t kMaxDaysWithPoints = 60;
// More days than this are drawn condensed (CondenseReportSeries): a plot is only a few hundred
// pixels wide, and ten thousand sub-pixel bars and zigzags take seconds to fill.
constexpr std::size_t kMaxDrawnGroups = 400;
// A bar covers this much of its day; condensed bars cover their whole group and touch.
constexpr double kDayBarWidth = 0.8;

const QColor kAverageColor(13, 71, 161);
const QColor kRangeColor(66, 133, 244, 70);
const QColor kUptimeColor(67, 160, 71, 110);
const QColor kOutageColor(229, 57, 53, 45);

QList<QPointF> AveragePoints(const ReportSeries& series) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(series.average.size()));
    for (const SeriesPoint& point : series.average) {
        points.append({point.x, point.y});
    }
    return points;
}

// The band's two edges, left to right.
std::pair<QList<QPointF>, QList<QPointF>> RangeEdges(const ReportSeries& series) {
    QList<QPointF> low;
    QList<QPointF> high;
    low.reserve(static_cast<qsizetype>(series.range.size()));
    high.reserve(static_cast<qsizetype>(series.range.size()));
    for (const RangePoint& point : series.range) {
        low.append({point.x, point.low});
        high.append({point.x, point.high});
    }
    return {std::move(low), std::move(high)};
}

// All bars as the outline of one area over the axis floor: up, across and down again for each
// day (or group of days). One path instead of one graphics item per bar keeps long reports
// quick.
QList<QPointF> BarOutline(const ReportSeries& series) {
    const double halfWidth =
        (series.daysPerPoint == 1 ? kDayBarWidth : static_cast<double>(series.daysPerPoint)) / 2;
    QList<QPointF> outline;
    outline.reserve(static_cast<qsizetype>(series.uptime.size() * 4));
    for (const SeriesPoint& point : series.uptime) {
        const double left = point.x - halfWidth;
        const double right = point.x + halfWidth;
        // A bar that touches the one before steps straight from its top, which keeps the
        // outline of many narrow bars cheap to fill.
        if (!outline.isEmpty() && outline.back().x() == left) {
            outline.removeLast();
        } else {
            outline.append({left, 0});
        }
        outline.append({left, point.y});
        outline.append({right, point.y});
        outline.append({right, 0});
    }
    return outline;
}

// Each outage span as a band over the whole height of the availability axis, all in one path.
QList<QPointF> OutageOutline(const std::vector<history::AxisSpan>& spans) {
    QList<QPointF> outline;
    outline.reserve(static_cast<qsizetype>(spans.size() * 4));
    for (const history::AxisSpan& span : spans) {
        outline.append({span.left, 0});
        outline.append({span.left, 100});
        outline.append({span.right, 100});
        outline.append({span.right, 0});
    }
    return outline;
}

// An area of one colour over the axis floor (its upper edge to fill in), named in the legend.
QAreaSeries* NewArea(const QString& objectName, const QString& name, const QColor& fill,
                     const QColor& border, QObject* parent = nullptr) {
    auto* area = new QAreaSeries(parent);
    area->setObjectName(objectName);
    area->setName(name);
    area->setUpperSeries(new QLineSeries(area));
    area->setColor(fill);
    area->setBorderColor(border);
    return area;
}

}  // namespace

ChartWindow::ChartWindow(const QString& taskName, std::optional<std::string> reportFile,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), reportFile_(std::move(reportFile)) {
    setObjectName(QStringLiteral("chartWindow"));
    setWindowTitle(QCoreApplication::translate("ChartWindow", "%1 — 响应时间").arg(taskName));
    resize(820, 500);

    goneNotice_ = new QLabel(
        QCoreApplication::translate("ChartWindow", "此任务已不在账户中，图表保留最后读到的数据。"),
        this);
    goneNotice_->setObjectName(QStringLiteral("labelTaskGone"));
    goneNotice_->setStyleSheet(QStringLiteral("color: #b71c1c; font-weight: bold;"));
    goneNotice_->setVisible(false);

    buildChart();
    noData_ = new QLabel(QCoreApplication::translate("ChartWindow", "暂无报告数据"), this);
    noData_->setObjectName(QStringLiteral("labelNoData"));
    noData_->setAlignment(Qt::AlignCenter);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("chartPages"));
    pages_->addWidget(chartView_);
    pages_->addWidget(noData_);

    auto* save = new QPushButton(QCoreApplication::translate("ChartWindow", "保存图片…"), this);
    save->setObjectName(QStringLiteral("btnSaveImage"));
    connect(save, &QPushButton::clicked, this, &ChartWindow::OnBnClickedSaveImage);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(goneNotice_);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    reload();  // draws at once, also when there is nothing to read
}

ChartWindow::~ChartWindow() = default;

void ChartWindow::buildChart() {
    chart_ = new QChart;
    chart_->setBackgroundRoundness(0);
    chart_->legend()->setAlignment(Qt::AlignBottom);

    dateAxis_ = new QCategoryAxis(chart_);
    dateAxis_->setTitleText(QCoreApplication::translate("ChartWindow", "日期"));
    dateAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    responseAxis_ = new QValueAxis(chart_);
    responseAxis_->setTitleText(QCoreApplication::translate("ChartWindow", "响应时间（毫秒）"));
    responseAxis_->setLabelFormat(QStringLiteral("%.0f"));
    uptimeAxis_ = new QValueAxis(chart_);
    uptimeAxis_->setTitleText(QCoreApplication::translate("ChartWindow", "可用率（%）"));
    uptimeAxis_->setRange(0, 100);
    uptimeAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(dateAxis_, Qt::AlignBottom);
    chart_->addAxis(responseAxis_, Qt::AlignLeft);
    chart_->addAxis(uptimeAxis_, Qt::AlignRight);

    uptimeBars_ =
        NewArea(QStringLiteral("seriesUptime"),
                QCoreApplication::translate("ChartWindow", "可用率"), kUptimeColor, kUptimeColor);
    rangeBand_ = NewArea(QStringLiteral("seriesRange"),
                         QCoreApplication::translate("ChartWindow", "最小—最大响应时间"),
                         kRangeColor, kRangeColor);
    rangeBand_->setLowerSeries(new QLineSeries(rangeBand_));

    averageLine_ = new QLineSeries;
    averageLine_->setObjectName(QStringLiteral("seriesAverage"));
    averageLine_->setName(QCoreApplication::translate("ChartWindow", "平均响应时间"));
    averageLine_->setPen(QPen(kAverageColor, 2));

    // Added back to front: bars, then the band, then the average line on top.
    chart_->addSeries(uptimeBars_);
    chart_->addSeries(rangeBand_);
    chart_->addSeries(averageLine_);
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(dateAxis_);
    }
    uptimeBars_->attachAxis(uptimeAxis_);
    rangeBand_->attachAxis(responseAxis_);
    averageLine_->attachAxis(responseAxis_);

    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName(QStringLiteral("chartView"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->viewport()->setMouseTracking(true);
    chartView_->viewport()->installEventFilter(this);
}

void ChartWindow::reload() {
    ReportRows rows;
    if (reportFile_) {
        ReadReport(*reportFile_, rows);
    }
    if (drawCount_ > 0 && rows.rows() == rows_.rows()) {
        return;
    }
    rows_ = std::move(rows);
    series_ = BuildReportSeries(rows_);
    draw();
}

void ChartWindow::draw() {
    ++drawCount_;
    if (series_.empty()) {
        pages_->setCurrentWidget(noData_);
        return;
    }
    const ReportSeries drawn = CondenseReportSeries(series_, kMaxDrawnGroups);
    averageLine_->replace(AveragePoints(drawn));
    averageLine_->setPointsVisible(series_.dates.size() <= kMaxDaysWithPoints);
    auto [low, high] = RangeEdges(drawn);
    rangeBand_->lowerSeries()->replace(low);
    rangeBand_->upperSeries()->replace(high);
    uptimeBars_->upperSeries()->replace(BarOutline(drawn));

    const auto [lowest, highest] = series_.responseTimeBounds();
    responseAxis_->setRange(lowest, highest > lowest ? highest : lowest + 1);
    responseAxis_->applyNiceNumbers();
    drawDateAxis();
    drawOutages();
    pages_->setCurrentWidget(chartView_);
}

void ChartWindow::setOutages(std::vector<history::Outage> outages, history::Seconds now) {
    outages_ = std::move(outages);
    outagesNow_ = now;
    drawOutages();
}

void ChartWindow::drawOutages() {
    // Placing spans turns every date into local midnights (mktime), which for a long report
    // costs more than the rest of the chart; without outages there is nothing to place.
    const std::vector<history::AxisSpan> spans =
        outages_.empty() ? std::vector<history::AxisSpan>{}
                         : history::OutageSpansOnDays(series_.dates, outages_, outagesNow_);
    if (spans.empty()) {
        hideOutageBands();
        return;
    }
    showOutageBands();
    outageBands_->upperSeries()->replace(OutageOutline(spans));
}

// The band series is made with the first outage to shade, and joins the chart only while there
// are outages: a chart without any draws one series less.
void ChartWindow::showOutageBands() {
    if (outageBands_ == nullptr) {
        outageBands_ = NewArea(QStringLiteral("seriesOutages"),
                               QCoreApplication::translate("ChartWindow", "异常时段"), kOutageColor,
                               Qt::transparent, this);
    }
    if (!chart_->series().contains(outageBands_)) {
        chart_->addSeries(outageBands_);
        outageBands_->attachAxis(dateAxis_);
        outageBands_->attachAxis(uptimeAxis_);
    }
}

void ChartWindow::hideOutageBands() {
    if (outageBands_ != nullptr && chart_->series().contains(outageBands_)) {
        chart_->removeSeries(outageBands_);
        outageBands_->setParent(this);  // the chart hands it back
    }
}

// Labels a few days spread evenly over the axis; a label already used (a date repeated in the
// report) is not used again, as the axis knows categories by their label.
void ChartWindow::drawDateAxis() {
    for (const QString& label : dateAxis_->categoriesLabels()) {
        dateAxis_->remove(label);
    }
    const std::size_t days = series_.dates.size();
    const std::size_t step = std::max<std::size_t>(1, (days + kMaxDateLabels - 1) / kMaxDateLabels);
    std::set<QString> used;
    for (std::size_t day = 0; day < days; day += step) {
        const QString label = QString::fromStdString(series_.dates[day]);
        if (used.insert(label).second) {
            dateAxis_->append(label, static_cast<double>(day));
        }
    }
    dateAxis_->setStartValue(-0.5);
    dateAxis_->setRange(-0.5, static_cast<double>(days) - 0.5);
}

void ChartWindow::setTaskGone(bool gone) {
    taskGone_ = gone;
    goneNotice_->setVisible(gone);
}

void ChartWindow::OnBnClickedSaveImage() {
    const QString path = AskSaveFileName(
        this, QCoreApplication::translate("ChartWindow", "保存图片"),
        QDir::home().filePath(windowTitle() + QStringLiteral(".png")),
        QCoreApplication::translate("ChartWindow", "PNG 图片 (*.png)"), QStringLiteral(".png"));
    if (!path.isEmpty()) {
        saveImage(path);
    }
}

bool ChartWindow::saveImage(const QString& path) {
    QImageWriter writer(path, "png");
    if (writer.write(pages_->grab().toImage())) {
        return true;
    }
    MessageBox::show(this,
                     {.text = QCoreApplication::translate("ChartWindow", "图片没有保存到 %1：%2")
                                  .arg(QDir::toNativeSeparators(path), writer.errorString()),
                      .caption = QCoreApplication::translate("ChartWindow", "保存图片"),
                      .buttons = MessageBox::Buttons::Ok,
                      .icon = MessageBox::Icon::Error});
    return false;
}

QString ChartWindow::describeDayAt(QPoint position) const {
    const QPointF onChart = chart_->mapFromScene(chartView_->mapToScene(position));
    if (series_.empty() || !chart_->plotArea().contains(onChart)) {
        return {};
    }
    const double x = chart_->mapToValue(onChart, averageLine_).x();
    const long day = std::lround(x);
    if (day < 0 || static_cast<std::size_t>(day) >= series_.dates.size()) {
        return {};
    }
    return Translated(
        DescribeReportDay(rows_.row(series_.sourceRows[static_cast<std::size_t>(day)])));
}

bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chartView_->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QString text = describeDayAt(move->position().toPoint());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(move->globalPosition().toPoint(), text, chartView_);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zarvo
