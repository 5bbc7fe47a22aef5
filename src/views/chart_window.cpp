#include "views/chart_window.h"

#include "monitor/reports.h"
#include "session/modal_guard.h"
#include "ui/message_box.h"
#include "ui/plain_text.h"
#include "ui/save_file_dialog.h"
#include "ui/theme.h"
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
#include <QShortcut>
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

// The series' colours, deep on a light palette and pale on a dark one.
struct ChartColours {
    QColor average;
    QColor range;
    QColor uptime;
    QColor outage;
};

ChartColours ColoursFor(const QWidget& window) {
    if (IsDarkPalette(window.palette())) {
        return {.average = QColor(100, 181, 246),
                .range = QColor(100, 181, 246, 70),
                .uptime = QColor(129, 199, 132, 90),
                .outage = QColor(239, 83, 80, 70)};
    }
    return {.average = QColor(13, 71, 161),
            .range = QColor(66, 133, 244, 70),
            .uptime = QColor(67, 160, 71, 110),
            .outage = QColor(229, 57, 53, 45)};
}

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
    area->setName(ChartText(name));
    area->setUpperSeries(new QLineSeries(area));
    area->setColor(fill);
    area->setBorderColor(border);
    return area;
}

}  // namespace

ChartWindow::ChartWindow(const QString& taskName, std::optional<std::string> reportFile,
                         QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_title(QCoreApplication::translate("ChartWindow", "%1 — 响应时间").arg(taskName)),
      m_reportFile(std::move(reportFile)) {
    setObjectName(QStringLiteral("chartWindow"));
    setWindowTitle(PlainWindowTitle(m_title));
    resize(820, 500);

    m_goneNotice = PlainLabel(new QLabel(
        QCoreApplication::translate("ChartWindow", "此任务已不在账户中，图表保留最后读到的数据。"),
        this));
    m_goneNotice->setObjectName(QStringLiteral("labelTaskGone"));
    ShowAsError(*m_goneNotice, /*bold=*/true);
    m_goneNotice->setVisible(false);

    buildChart();
    m_noData =
        PlainLabel(new QLabel(QCoreApplication::translate("ChartWindow", "暂无报告数据"), this));
    m_noData->setObjectName(QStringLiteral("labelNoData"));
    m_noData->setAlignment(Qt::AlignCenter);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("chartPages"));
    m_pages->addWidget(m_chartView);
    m_pages->addWidget(m_noData);

    auto* save = new QPushButton(QCoreApplication::translate("ChartWindow", "保存图片…"), this);
    save->setObjectName(QStringLiteral("btnSaveImage"));
    connect(save, &QPushButton::clicked, this, &ChartWindow::OnBnClickedSaveImage);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_goneNotice);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    reload();  // draws at once, also when there is nothing to read
}

ChartWindow::~ChartWindow() = default;

void ChartWindow::buildChart() {
    m_chart = new QChart;
    // A dark chart under a dark palette, and the palette's own background and texts.
    const bool dark = IsDarkPalette(palette());
    m_chart->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    m_chart->setBackgroundBrush(palette().color(QPalette::Base));
    m_chart->legend()->setLabelColor(palette().color(QPalette::Text));
    m_chart->setBackgroundRoundness(0);
    const ChartColours colours = ColoursFor(*this);
    m_chart->legend()->setAlignment(Qt::AlignBottom);

    m_dateAxis = new QCategoryAxis(m_chart);
    m_dateAxis->setTitleText(ChartText(QCoreApplication::translate("ChartWindow", "日期")));
    m_dateAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_responseAxis = new QValueAxis(m_chart);
    m_responseAxis->setTitleText(
        ChartText(QCoreApplication::translate("ChartWindow", "响应时间（毫秒）")));
    m_responseAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_uptimeAxis = new QValueAxis(m_chart);
    m_uptimeAxis->setTitleText(
        ChartText(QCoreApplication::translate("ChartWindow", "可用率（%）")));
    m_uptimeAxis->setRange(0, 100);
    m_uptimeAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(m_dateAxis, Qt::AlignBottom);
    m_chart->addAxis(m_responseAxis, Qt::AlignLeft);
    m_chart->addAxis(m_uptimeAxis, Qt::AlignRight);

    m_uptimeBars = NewArea(QStringLiteral("seriesUptime"),
                           QCoreApplication::translate("ChartWindow", "可用率"), colours.uptime,
                           colours.uptime);
    m_rangeBand = NewArea(QStringLiteral("seriesRange"),
                          QCoreApplication::translate("ChartWindow", "最小—最大响应时间"),
                          colours.range, colours.range);
    m_rangeBand->setLowerSeries(new QLineSeries(m_rangeBand));

    m_averageLine = new QLineSeries;
    m_averageLine->setObjectName(QStringLiteral("seriesAverage"));
    m_averageLine->setName(ChartText(QCoreApplication::translate("ChartWindow", "平均响应时间")));
    m_averageLine->setPen(QPen(colours.average, 2));

    // Added back to front: bars, then the band, then the average line on top.
    m_chart->addSeries(m_uptimeBars);
    m_chart->addSeries(m_rangeBand);
    m_chart->addSeries(m_averageLine);
    for (QAbstractSeries* series : m_chart->series()) {
        series->attachAxis(m_dateAxis);
    }
    m_uptimeBars->attachAxis(m_uptimeAxis);
    m_rangeBand->attachAxis(m_responseAxis);
    m_averageLine->attachAxis(m_responseAxis);

    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("chartView"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->viewport()->setMouseTracking(true);
    m_chartView->viewport()->installEventFilter(this);
}

void ChartWindow::reload() {
    ReportRows rows;
    if (m_reportFile) {
        ReadReport(*m_reportFile, rows);
    }
    if (m_drawCount > 0 && rows.rows() == m_rows.rows()) {
        return;
    }
    m_rows = std::move(rows);
    m_series = BuildReportSeries(m_rows);
    draw();
}

void ChartWindow::draw() {
    ++m_drawCount;
    if (m_series.empty()) {
        m_pages->setCurrentWidget(m_noData);
        return;
    }
    const ReportSeries drawn = CondenseReportSeries(m_series, kMaxDrawnGroups);
    m_averageLine->replace(AveragePoints(drawn));
    m_averageLine->setPointsVisible(m_series.dates.size() <= kMaxDaysWithPoints);
    auto [low, high] = RangeEdges(drawn);
    m_rangeBand->lowerSeries()->replace(low);
    m_rangeBand->upperSeries()->replace(high);
    m_uptimeBars->upperSeries()->replace(BarOutline(drawn));

    const auto [lowest, highest] = m_series.responseTimeBounds();
    m_responseAxis->setRange(lowest, highest > lowest ? highest : lowest + 1);
    m_responseAxis->applyNiceNumbers();
    drawDateAxis();
    drawOutages();
    m_pages->setCurrentWidget(m_chartView);
}

void ChartWindow::setOutages(std::vector<history::Outage> outages, history::Seconds now) {
    m_outages = std::move(outages);
    m_outagesNow = now;
    drawOutages();
}

void ChartWindow::drawOutages() {
    // Placing spans turns every date into local midnights (mktime), which for a long report
    // costs more than the rest of the chart; without outages there is nothing to place.
    const std::vector<history::AxisSpan> spans =
        m_outages.empty() ? std::vector<history::AxisSpan>{}
                          : history::OutageSpansOnDays(m_series.dates, m_outages, m_outagesNow);
    if (spans.empty()) {
        hideOutageBands();
        return;
    }
    showOutageBands();
    m_outageBands->upperSeries()->replace(OutageOutline(spans));
}

// The band series is made with the first outage to shade, and joins the chart only while there
// are outages: a chart without any draws one series less.
void ChartWindow::showOutageBands() {
    if (m_outageBands == nullptr) {
        m_outageBands = NewArea(QStringLiteral("seriesOutages"),
                                QCoreApplication::translate("ChartWindow", "异常时段"),
                                ColoursFor(*this).outage, Qt::transparent, this);
    }
    if (!m_chart->series().contains(m_outageBands)) {
        m_chart->addSeries(m_outageBands);
        m_outageBands->attachAxis(m_dateAxis);
        m_outageBands->attachAxis(m_uptimeAxis);
    }
}

void ChartWindow::hideOutageBands() {
    if (m_outageBands != nullptr && m_chart->series().contains(m_outageBands)) {
        m_chart->removeSeries(m_outageBands);
        m_outageBands->setParent(this);  // the chart hands it back
    }
}

// Labels a few days spread evenly over the axis; a label already used (a date repeated in the
// report) is not used again, as the axis knows categories by their label.
void ChartWindow::drawDateAxis() {
    for (const QString& label : m_dateAxis->categoriesLabels()) {
        m_dateAxis->remove(label);
    }
    const std::size_t days = m_series.dates.size();
    const std::size_t step = std::max<std::size_t>(1, (days + kMaxDateLabels - 1) / kMaxDateLabels);
    std::set<QString> used;
    for (std::size_t day = 0; day < days; day += step) {
        const QString label = ChartText(QString::fromStdString(m_series.dates[day]));
        if (used.insert(label).second) {
            m_dateAxis->append(label, static_cast<double>(day));
        }
    }
    m_dateAxis->setStartValue(-0.5);
    m_dateAxis->setRange(-0.5, static_cast<double>(days) - 0.5);
}

void ChartWindow::setTaskGone(bool gone) {
    m_taskGone = gone;
    m_goneNotice->setVisible(gone);
}

void ChartWindow::OnBnClickedSaveImage() {
    const QString path = AskSaveFileName(
        this, QCoreApplication::translate("ChartWindow", "保存图片"),
        QDir::home().filePath(FileNameFrom(m_title) + QStringLiteral(".png")),
        QCoreApplication::translate("ChartWindow", "PNG 图片 (*.png)"), QStringLiteral(".png"));
    if (!path.isEmpty()) {
        saveImage(path);
    }
}

bool ChartWindow::saveImage(const QString& path) {
    QImageWriter writer(path, "png");
    if (writer.write(m_pages->grab().toImage())) {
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
    const QPointF onChart = m_chart->mapFromScene(m_chartView->mapToScene(position));
    if (m_series.empty() || !m_chart->plotArea().contains(onChart)) {
        return {};
    }
    const double x = m_chart->mapToValue(onChart, m_averageLine).x();
    const long day = std::lround(x);
    if (day < 0 || static_cast<std::size_t>(day) >= m_series.dates.size()) {
        return {};
    }
    return Translated(
        DescribeReportDay(m_rows.row(m_series.sourceRows[static_cast<std::size_t>(day)])));
}

bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_chartView->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QString text = describeDayAt(move->position().toPoint());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(move->globalPosition().toPoint(), PlainToolTip(text), m_chartView);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zarvo
