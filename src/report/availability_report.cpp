/*
 * Turns a finished availability report into the bytes of a PDF, CSV or HTML document and saves
 * them to disk. WriteReport gets the whole document from ReportBytes, which picks the builder by
 * format, before it touches the target file. The builders take their wording from shared text
 * functions, so the method notes and missing-day texts read alike in all three, as do the table
 * cells of PDF and HTML. The PDF goes through PdfLayout, which tracks a vertical position on the
 * current page and holds back the chart bars. Its calls run title, then account for each account,
 * then finish, which draws the last page's bars.
 */
#include "report/availability_report.h"

#include "history/csv.h"
#include "history/history_event.h"
#include "report/figure_text.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace zarvo::report {

namespace {

using availability::AccountReport;
using availability::ClassOf;
using availability::DateText;
using availability::DayClass;
using availability::DayValues;
using availability::Report;
using availability::TaskReport;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString TitleText() {
    return QCoreApplication::translate("AvailabilityReport", "可用率报告");
}

QString PeriodText(const availability::Period& period) {
    return QCoreApplication::translate("AvailabilityReport", "期间：%1 至 %2（%3 天）")
        .arg(Text(DateText(period.first)), Text(DateText(period.last)))
        .arg(period.days());
}

QString GeneratedText(const Report& report) {
    return QCoreApplication::translate("AvailabilityReport", "生成于 %1")
        .arg(Text(history::LocalTimeText(report.generated)));
}

// Both names go through one two-argument arg call, which fills its markers in a single pass. With
// two chained calls, a user name containing "%2" would itself be taken for a marker.
QString AccountText(const AccountReport& account) {
    return QCoreApplication::translate("AvailabilityReport", "账号 %1 @ %2")
        .arg(Text(account.account.userName), Text(account.account.service));
}

QString NoTaskListText() {
    return QCoreApplication::translate("AvailabilityReport", "这个账号没有保存的监控项目列表。");
}

QString NoTasksText() {
    return QCoreApplication::translate("AvailabilityReport", "这个账号没有监控项目。");
}

// The headings of the table, the chart's last.
QStringList Headings() {
    // Seven headings: the six cells of RowCells in the same order, then the chart.
    // PdfLayout::kColumns holds one start position for each, so a new column has to be added in
    // all three places.
    return {QCoreApplication::translate("AvailabilityReport", "监控项目"),
            QCoreApplication::translate("AvailabilityReport", "可用率"),
            QCoreApplication::translate("AvailabilityReport", "有数据天数"),
            QCoreApplication::translate("AvailabilityReport", "平均响应时间"),
            QCoreApplication::translate("AvailabilityReport", "最差一天"),
            QCoreApplication::translate("AvailabilityReport", "本机所见异常"),
            QCoreApplication::translate("AvailabilityReport", "每日可用率")};
}

// Days with a numeric availability against the days of the period, for example "28 / 30".
QString DaysWithDataText(const availability::TaskFigures& figures) {
    return QStringLiteral("%1 / %2").arg(figures.daysWithData).arg(figures.days.size());
}

// How each figure was computed, one paragraph each.
QStringList MethodNotes() {
    // These paragraphs state rules that are computed elsewhere, such as the rounding down to two
    // decimals that Number applies in the CSV. Change the wording together with the computation.
    return {
        QCoreApplication::translate(
            "AvailabilityReport",
            "可用率：期间内各天可用率（监控宝报告中每天的 "
            "uptime_percent）的平均值，只算有数据的天，"
            "每天同等权重，向下取两位小数；“有数据天数”是其中可用率为数字的天数与期间天数。"),
        QCoreApplication::translate("AvailabilityReport",
                                    "平均响应时间：期间内各天平均响应时间（resp_time_"
                                    "avg）的平均值，每天同等权重，单位毫秒。"),
        QCoreApplication::translate("AvailabilityReport",
                                    "最差一天：期间内可用率最低的一天，相同时取最早的一天。"),
        QCoreApplication::translate(
            "AvailabilityReport",
            "本机所见异常：Zarvo "
            "自己在事件记录中看到的这个监控项目的异常（从异常到恢复），次数、总时长和"
            "最长的一次；只算落在期间内的部分，尚未恢复的算到生成报告时。Zarvo "
            "未运行时发生的异常不在"
            "其中，所以它不是监控宝的可用率。"),
        QCoreApplication::translate(
            "AvailabilityReport",
            "无数据：报告中没有这一天，或这一天的可用率不是数字。报告文件读不出来时，这个监控项目的"
            "每个数值"
            "都是“无数据”。"),
    };
}

QString MethodHeading() {
    return QCoreApplication::translate("AvailabilityReport", "计算方法");
}

QString MissingHeading() {
    return QCoreApplication::translate("AvailabilityReport", "无数据的日期");
}

// The days without data of a task, or an empty text when it has none.
QString MissingDaysText(const TaskReport& task) {
    // An unreadable report is told apart before the days are looked at, so that the reader learns
    // the file was the cause and not a lack of data in it.
    if (!task.figures.readable) {
        return QCoreApplication::translate("AvailabilityReport",
                                           "报告文件读不出来，全部 %1 天无数据")
            .arg(task.figures.days.size());
    }
    const auto missing = task.figures.daysWithoutData();
    // This test comes before the comparison below, because a task with no days at all would
    // otherwise match it as 0 == 0 and be listed as missing all 0 days.
    if (missing.empty()) {
        return {};
    }
    // When the whole period is missing, a count says as much as the dates and stays short.
    if (missing.size() == task.figures.days.size()) {
        return QCoreApplication::translate("AvailabilityReport", "全部 %1 天").arg(missing.size());
    }
    return Text(availability::DateRunsText(missing));
}

// The cells of a task's row, the chart left out.
QStringList RowCells(const TaskReport& task) {
    // The order must follow Headings. The PDF takes a cell's position in this list as its column
    // index, and the HTML writes the cells from left to right.
    const auto& figures = task.figures;
    return {Text(task.name),
            PercentText(figures.availability),
            DaysWithDataText(figures),
            ResponseText(figures.averageResponseMs),
            WorstDayText(figures.worstDay),
            OutagesText(figures.outages)};
}

// Paper is white whatever the desktop's palette.
QColor PaperColour(DayClass dayClass) {
    // Days without data get a fixed light grey. The other classes take the shared day colours as
    // worked out for a white palette, so a dark desktop theme does not reach the document.
    return dayClass == DayClass::NoData ? QColor(0xd9, 0xd9, 0xd9)
                                        : DayColour(dayClass, QPalette(Qt::white));
}

// ---- PDF ----

// The first scalable font family with Chinese glyphs (they carry Latin ones too), or none.
QString ChineseFamily() {
    // Scalable families are required because the text is drawn at print sizes. Private families
    // are skipped, as those are the system's internal interface fonts. With an empty result the
    // caller leaves the default family in place.
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
        if (QFontDatabase::isScalable(family) && !QFontDatabase::isPrivateFamily(family)) {
            return family;
        }
    }
    return {};
}

// Lays the report out from top to bottom on the writer's pages. The writer's resolution and page
// layout must be set before construction, because the page size and font metrics are read from it
// there. finish must be called after the last account, or the bars of the last page are never
// drawn. The painter stays active on the writer until this object is destroyed.
class PdfLayout {
public:
    explicit PdfLayout(QPdfWriter& writer) : m_writer(writer), m_painter(&writer) {
        // One family for Latin and Chinese alike: each change of font in a line starts a text
        // object of its own in the page.
        if (const QString family = ChineseFamily(); !family.isEmpty()) {
            m_body.setFamily(family);
        }
        m_body.setPointSizeF(8);
        // Hinting is for screens; on paper it only costs.
        m_body.setHintingPreference(QFont::PreferNoHinting);
        m_bold = m_body;
        m_bold.setBold(true);
        m_title = m_body;
        m_title.setPointSizeF(16);
        m_title.setBold(true);
        m_heading = m_body;
        m_heading.setPointSizeF(11);
        m_heading.setBold(true);
        // Only the size is used, since the painter's origin already lies at the corner of the
        // printable area. A4 landscape, 842 by 595 points, with margins of 36 gives a width of 770
        // and a bottom of 523.
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        m_width = page.width();
        m_bottom = page.height();
        m_metrics = QFontMetricsF(m_body, &writer);
        m_raw = QRawFont::fromFont(m_body);
        m_raw.setPixelSize(m_body.pointSizeF());  // the page's units are points
        // Centres the font's ascent plus descent in the row, so that glyph runs line up with cells
        // drawn with AlignVCenter. With an ascent of 7 and a descent of 2 the baseline lies (12 -
        // 9) / 2 + 7 = 8.5 points below the row's top.
        m_baseline =
            (kRowHeight - m_metrics.ascent() - m_metrics.descent()) / 2 + m_metrics.ascent();
        m_painter.setFont(m_body);
    }

    // Measures the wrapped text first, in a box far taller than a page, then makes room for that
    // height and draws it in one piece. The font has to be set before measuring. `after` is the
    // gap left below the text.
    void paragraph(const QString& text, const QFont& font, double after = 4) {
        m_painter.setFont(font);
        const QRectF box =
            m_painter.boundingRect(QRectF(0, 0, m_width, 10'000), Qt::TextWordWrap, text);
        // May start a new page and reset m_y to 0, so m_y must not be read for the drawing before
        // this call.
        room(box.height());
        m_painter.drawText(QRectF(0, m_y, m_width, box.height()), Qt::TextWordWrap, text);
        m_y += box.height() + after;
    }

    void title(const Report& report) {
        paragraph(TitleText(), m_title, 6);
        paragraph(PeriodText(report.period) + QStringLiteral("    ") + GeneratedText(report),
                  m_body, 8);
        paragraph(MethodHeading(), m_heading, 3);
        for (const QString& note : MethodNotes()) {
            paragraph(note, m_body, 2);
        }
        m_y += 8;
    }

    // Draws what is kept for the page.
    void finish() { drawBars(); }

    void account(const AccountReport& account) {
        // Asks for 2 * 16 + 12 = 44 points at once, so that an account heading near the foot of a
        // page moves on together with the start of what follows it. tableHeader makes no check for
        // room of its own.
        room(2 * kHeadingHeight + kRowHeight);
        paragraph(AccountText(account), m_heading, 4);
        if (!account.taskListRead) {
            paragraph(NoTaskListText(), m_body, 10);
            return;
        }
        if (account.tasks.empty()) {
            paragraph(NoTasksText(), m_body, 10);
            return;
        }
        tableHeader();
        // tableHeader leaves the bold font set, and cells that row draws through QPainter take the
        // painter's current font. It is set back here and again after each repeated header.
        m_painter.setFont(m_body);
        for (const TaskReport& task : account.tasks) {
            // Checked before each row, so a row is never split across pages, and the header is
            // repeated on top of the new page.
            if (m_y + kRowHeight > m_bottom) {
                newPage();
                tableHeader();
                m_painter.setFont(m_body);
            }
            row(task);
        }
        m_y += 6;
        // The heading is written with the first task that has missing days, so an account with
        // complete data gets no empty section.
        bool headed = false;
        for (const TaskReport& task : account.tasks) {
            const QString missing = MissingDaysText(task);
            if (missing.isEmpty()) {
                continue;
            }
            if (!headed) {
                paragraph(MissingHeading(), m_bold, 2);
                headed = true;
            }
            paragraph(
                Text(task.name) + QCoreApplication::translate("AvailabilityReport", "：") + missing,
                m_body, 1);
        }
        m_y += 10;
    }

private:
    static constexpr double kRowHeight = 12;
    // An estimate used only when reserving room; the headings themselves are measured by
    // paragraph.
    static constexpr double kHeadingHeight = 16;
    // Where each column begins, as a share of the width; the chart takes the rest.
    static constexpr double kColumns[] = {0, 0.25, 0.33, 0.40, 0.48, 0.62, 0.82};

    // Valid for 0 to 6. Column 6 is the chart, and the last text cell uses it as its right-hand
    // limit. At a width of 770, column 1 begins at 192.5.
    double column(int index) const { return kColumns[index] * m_width; }

    void room(double height) {
        // At the top of a page nothing is gained by moving on, so the m_y > 0 test prevents an
        // empty page ahead of a block that does not fit anywhere.
        if (m_y + height > m_bottom && m_y > 0) {
            newPage();
        }
    }

    void newPage() {
        // The stored bars have coordinates on the current page, so they must be drawn before the
        // writer moves to the next one.
        drawBars();
        m_writer.newPage();
        m_y = 0;
    }

    void tableHeader() {
        // Starts the table on a whole point. The header adds 13 and each row 12, so all rows stay
        // on whole points and chart cuts its bars at the same offset in each.
        m_y = std::ceil(m_y);
        m_painter.setFont(m_bold);
        const QStringList headings = Headings();
        for (int i = 0; i < headings.size(); ++i) {
            // Each heading ends 4 points before the next column, the same gap as in row; the last
            // runs to the page's edge.
            const double right = i + 1 < headings.size() ? column(i + 1) - 4 : m_width;
            m_painter.drawText(QRectF(column(i), m_y, right - column(i), kRowHeight),
                               Qt::AlignLeft | Qt::AlignVCenter, headings[i]);
        }
        m_y += kRowHeight;
        m_painter.drawLine(QLineF(0, m_y, m_width, m_y));
        m_y += 1;
    }

    // A row's cells as one run of glyphs placed at the columns: one text object in the page
    // and no layout, which is most of what a row would cost otherwise. A cell the font lacks a
    // glyph for, one that needs shaping (marks, scripts other than Latin and Han) and a name
    // too long for its column are laid out by QPainter instead, with the fonts' fallbacks.
    void row(const TaskReport& task) {
        const QStringList cells = RowCells(task);
        QList<quint32> glyphs;
        QList<QPointF> positions;
        for (int i = 0; i < cells.size(); ++i) {
            const double left = column(i);
            const double width = column(i + 1) - 4 - left;
            // A cell that cannot join the run is drawn right away and cut with an ellipsis to fit
            // its column. The other cells still share one run.
            if (!appendRun(cells[i], left, width, glyphs, positions)) {
                m_painter.drawText(QRectF(left, m_y, width, kRowHeight),
                                   Qt::AlignLeft | Qt::AlignVCenter,
                                   m_metrics.elidedText(cells[i], Qt::ElideRight, width));
            }
        }
        // Positions in the run carry the x of each column and a y of 0, so the origin given to
        // drawGlyphRun supplies the baseline for the whole row. There may be no glyphs at all when
        // every cell was drawn by QPainter.
        if (!glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(m_raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            m_painter.drawGlyphRun(QPointF(0, m_y + m_baseline), run);
        }
        // The chart box leaves 1.5 points free above and below, which makes it 9 points high in a
        // row of 12.
        chart(task.figures.days, QRectF(column(6), m_y + 1.5, m_width - column(6), kRowHeight - 3));
        m_y += kRowHeight;
    }

    // Adds the glyphs of `text` at `left`; false, adding nothing, where it cannot be drawn so.
    bool appendRun(const QString& text, double left, double width, QList<quint32>& glyphs,
                   QList<QPointF>& positions) {
        // Script_Common lets digits, spaces and punctuation through. Surrogates are refused
        // because the code below counts on one glyph for each QChar.
        for (const QChar c : text) {
            const QChar::Script script = c.script();
            if (c.isSurrogate() || c.isMark() ||
                (script != QChar::Script_Common && script != QChar::Script_Latin &&
                 script != QChar::Script_Han)) {
                return false;
            }
        }
        const QList<quint32> indexes = m_raw.glyphIndexesForString(text);
        // A differing count means characters and glyphs do not pair up, and index 0 is the font's
        // glyph for a missing character.
        if (indexes.size() != text.size() || indexes.contains(0)) {
            return false;
        }
        const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(indexes);
        double x = left;
        // Positions are collected apart from the output lists, because whether the text fits is
        // known only once its advances have been added up. A text that is too wide must leave both
        // lists as they were.
        QList<QPointF> placed;
        placed.reserve(indexes.size());
        for (const QPointF& advance : advances) {
            placed.append(QPointF(x, 0));
            x += advance.x();
        }
        if (x - left > width) {
            return false;
        }
        glyphs.append(indexes);
        positions.append(placed);
        return true;
    }

    // A bar per day, as high as its availability, coloured by its class; a day without data
    // is a low grey mark. The bars are kept by colour and drawn once per page, on whole points:
    // every change of colour and every digit make the page's content longer, and writing that
    // content is most of what the PDF costs.
    void chart(const std::vector<DayValues>& days, const QRectF& box) {
        // On a page 770 wide the box starts at 631.4 and is 138.6 wide, cut to a left of 631 and a
        // span of 138. With 30 days each bar is 138 / 30 - 1 = 3 points wide, with a gap beside
        // it. Long periods fall back to bars of 1 point, and max(count, 1) avoids a division by
        // zero when there are no days.
        const int count = static_cast<int>(days.size());
        const int left = static_cast<int>(box.left());
        const int span = static_cast<int>(box.width());
        const int width = std::max(span / std::max(count, 1) - 1, 1);
        const int bottom = static_cast<int>(box.bottom());
        const double full = std::floor(box.height());
        for (int i = 0; i < count; ++i) {
            const auto& uptime = days[static_cast<std::size_t>(i)].uptime;
            // Clamping keeps odd values inside the box, and the minimum of 1 keeps a day at 0 %
            // visible. With a full height of 9, an availability of 50 gives 4.5, rounded to 5, and
            // 99.5 gives 9.
            const int height = uptime ? std::max(static_cast<int>(std::lround(
                                                     full * std::clamp(*uptime, 0.0, 100.0) / 100)),
                                                 1)
                                      : 1;
            // The class's numeric value is the index, so m_bars needs an entry for each DayClass.
            // Multiplying before dividing spreads the remainder over the chart: with 30 days on
            // 138 points the bars start at 0, 4, 9, 13 and so on, instead of leaving a gap at the
            // end.
            m_bars[static_cast<std::size_t>(ClassOf(uptime))].append(
                QRect(left + i * span / count, bottom - height, width, height));
        }
    }

    // Paints the page's bars one colour at a time and empties the lists, so the next page starts
    // with none. Bars are filled without an outline. Afterwards the black pen and empty brush are
    // put back, since the text and the header line that follow are drawn with the pen.
    void drawBars() {
        m_painter.setPen(Qt::NoPen);
        for (std::size_t dayClass = 0; dayClass < m_bars.size(); ++dayClass) {
            if (!m_bars[dayClass].isEmpty()) {
                m_painter.setBrush(PaperColour(static_cast<DayClass>(dayClass)));
                m_painter.drawRects(m_bars[dayClass]);
                m_bars[dayClass].clear();
            }
        }
        m_painter.setPen(QPen(Qt::black));
        m_painter.setBrush(Qt::NoBrush);
    }

    QPdfWriter& m_writer;
    QPainter m_painter;
    QFont m_body, m_bold, m_title, m_heading;
    // QFontMetricsF has no default constructor, so it starts from m_body, which must therefore be
    // declared before it. The constructor replaces it with metrics for the writer once the font is
    // set up.
    QFontMetricsF m_metrics{m_body};
    QRawFont m_raw;
    double m_baseline = 0;
    std::array<QList<QRect>, 4> m_bars;  // by DayClass
    double m_width = 0;
    double m_bottom = 0;
    // Top of the next thing to draw, in points down from the top of the printable area.
    double m_y = 0;
};

// ---- HTML ----

// Outside text as XHTML text: escaped, and the characters XML cannot carry replaced.
QString Escaped(const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        const char16_t unit = c.unicode();
        // Tab and line feed pass. The other control characters below 0x20, carriage return
        // included, become the replacement character U+FFFD, as do the two noncharacters. This is
        // done before escaping, which does not deal with them.
        if ((unit < 0x20 && unit != '\t' && unit != '\n') || unit == 0xFFFE || unit == 0xFFFF) {
            c = QChar(0xFFFD);
        }
    }
    return clean.toHtmlEscaped();
}

// The content goes in as it is, so callers must escape text first, while nested markup such as a
// chart is passed unchanged. All three parts are filled in one pass, so a "%1" in the content
// stays literal. Attributes follow the name directly and need a leading space.
QString Element(const char* name, const QString& escapedContent, const char* attributes = "") {
    return QStringLiteral("<%1%2>%3</%1>")
        .arg(QLatin1String(name), QLatin1String(attributes), escapedContent);
}

QString SvgChart(const std::vector<DayValues>& days) {
    // Each day takes 6 units, a bar of 5 and a gap of 1, so 30 days give a chart 180 wide. The
    // width is at least 1, even without days.
    constexpr int kStep = 6;
    constexpr int kHeight = 18;
    const int width = std::max<int>(static_cast<int>(days.size()) * kStep, 1);
    QString svg = QStringLiteral(
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                      "viewBox=\"0 0 %1 %2\" role=\"img\">")
                      .arg(width)
                      .arg(kHeight);
    for (std::size_t i = 0; i < days.size(); ++i) {
        const DayValues& day = days[i];
        // A day without data is drawn at 15 % of the height, 2.7 units, and told apart from a poor
        // day by its grey. A day at 0 % still gets 0.5 units. SVG counts y downwards, so a day at
        // 50 % is 9 high and starts at y 9.
        const double share = day.uptime ? std::clamp(*day.uptime, 0.0, 100.0) / 100 : 0.15;
        const double height = std::max(kHeight * share, 0.5);
        // The tip text is filled in by the last arg call, so a percent sign in it is not scanned
        // for markers.
        svg += QStringLiteral(
                   "<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\">"
                   "<title>%6</title></rect>")
                   .arg(static_cast<int>(i) * kStep)
                   .arg(kHeight - height, 0, 'f', 2)
                   .arg(kStep - 1)
                   .arg(height, 0, 'f', 2)
                   .arg(PaperColour(ClassOf(day.uptime)).name(), Escaped(DayTipText(day)));
    }
    return svg + QStringLiteral("</svg>");
}

// ---- CSV ----

std::string Number(std::optional<double> value, int decimals) {
    if (!value) {
        return NoDataText().toStdString();
    }
    const double scale = std::pow(10.0, decimals);
    // Rounds down, so 99.996 becomes 99.99 and not 100.00. The small addition makes up for binary
    // fractions: 0.29 * 100 comes out just under 29 and would otherwise be cut to 0.28.
    const double shown = std::floor(*value * scale + 1e-6) / scale;
    return QString::number(shown, 'f', decimals).toStdString();
}

}  // namespace

std::optional<ReportFormat> ReportFormatOf(const QString& fileName) {
    // Takes what follows the last dot, in any case, so "march.v2.PDF" is a PDF. Other endings,
    // "htm" among them, give nullopt and leave the choice to the caller.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        return ReportFormat::Pdf;
    }
    if (suffix == QLatin1String("csv")) {
        return ReportFormat::Csv;
    }
    if (suffix == QLatin1String("html")) {
        return ReportFormat::Html;
    }
    return std::nullopt;
}

QByteArray ReportPdf(const Report& report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the document before the bytes are returned. The layout is destroyed
        // first, which ends its painter, and then the writer, which completes the PDF in the
        // buffer. Returning from inside the block would hand back an unfinished file.
        QPdfWriter writer(&buffer);
        // Must come before PdfLayout is built, whose row heights, gaps and font pixel size all
        // count one unit as one point.
        writer.setResolution(72);  // device units are points
        writer.setTitle(TitleText() + QLatin1Char(' ') + Text(report.period.text()));
        writer.setCreator(QStringLiteral("Zarvo"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(36, 36, 36, 36), QPageLayout::Point));
        PdfLayout layout(writer);
        layout.title(report);
        for (const AccountReport& account : report.accounts) {
            layout.account(account);
        }
        layout.finish();
    }
    return bytes;
}

QByteArray ReportCsv(const Report& report) {
    // The byte-order mark lets spreadsheet programs recognise the text as UTF-8 rather than
    // reading the Chinese in a local code page.
    std::string text(history::kUtf8Bom);
    const std::vector<std::string> headings{
        QCoreApplication::translate("AvailabilityReport", "账号").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "服务地址").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "监控项目").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "任务编号").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "第一天").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "最后一天").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "可用率（%）").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "有数据天数").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "期间天数").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "平均响应时间（ms）").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "最差一天").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "最差一天可用率（%）").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "本机所见异常次数").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "本机所见异常总时长（秒）").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "本机所见最长异常（秒）").toStdString(),
        QCoreApplication::translate("AvailabilityReport", "无数据的日期").toStdString(),
    };
    text += history::CsvRecord(headings);
    const std::string noData = NoDataText().toStdString();
    for (const AccountReport& account : report.accounts) {
        // One record for each task, with its cells in the order of the headings above, 16 in each.
        // An account without tasks adds no record.
        for (const TaskReport& task : account.tasks) {
            const auto& figures = task.figures;
            const auto& outages = figures.outages;
            // Without outage figures each of the three cells reads as no data. The 0 passed in
            // that case only fills the argument and is not shown, so it cannot be mistaken for "no
            // outages".
            const auto outageCell = [&](availability::Seconds value) {
                return outages ? std::to_string(value) : noData;
            };
            text += history::CsvRecord({
                account.account.userName,
                account.account.service,
                task.name,
                task.id,
                DateText(report.period.first),
                DateText(report.period.last),
                Number(figures.availability, 2),
                std::to_string(figures.daysWithData),
                std::to_string(figures.days.size()),
                Number(figures.averageResponseMs, 0),
                figures.worstDay ? DateText(figures.worstDay->date) : noData,
                Number(figures.worstDay ? figures.worstDay->uptime : std::nullopt, 2),
                outageCell(outages ? outages->count : 0),
                outageCell(outages ? outages->total : 0),
                outageCell(outages ? outages->longest : 0),
                MissingDaysText(task).toStdString(),
            });
        }
    }
    // An empty record sets the table apart from the notes, which follow as records of a single
    // cell.
    text += history::CsvRecord({});
    text += history::CsvRecord({MethodHeading().toStdString()});
    for (const QString& note : MethodNotes()) {
        text += history::CsvRecord({note.toStdString()});
    }
    return QByteArray::fromStdString(text);
}

QByteArray ReportHtml(const Report& report) {
    // Written as XHTML, with the namespace and each element closed, as in "<br/>", so the page
    // also parses as XML. Escaped replaces characters XML forbids for the same reason. Styles and
    // charts are inline, so the page needs no other files.
    QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"zh-CN\">\n<head>\n"
        "<meta charset=\"utf-8\"/>\n");
    const QString title = TitleText() + QLatin1Char(' ') + Text(report.period.text());
    page += Element("title", Escaped(title)) + QLatin1Char('\n');
    page += QStringLiteral(
        "<style>body{font-family:sans-serif;font-size:14px;margin:2em}"
        "table{border-collapse:collapse}th,td{padding:2px 8px;text-align:left;"
        "border-bottom:1px solid #ddd;vertical-align:middle}</style>\n</head>\n<body>\n");
    page += Element("h1", Escaped(TitleText())) + QLatin1Char('\n');
    page += Element("p", Escaped(PeriodText(report.period)) + QStringLiteral("<br/>") +
                             Escaped(GeneratedText(report))) +
            QLatin1Char('\n');
    page += Element("h2", Escaped(MethodHeading())) + QStringLiteral("\n<ul>\n");
    for (const QString& note : MethodNotes()) {
        page += Element("li", Escaped(note)) + QLatin1Char('\n');
    }
    page += QStringLiteral("</ul>\n");
    for (const AccountReport& account : report.accounts) {
        page += Element("h2", Escaped(AccountText(account))) + QLatin1Char('\n');
        // The two cases are kept apart in the text: a list that was not read is not the same as an
        // account with no tasks.
        if (!account.taskListRead || account.tasks.empty()) {
            page += Element("p", Escaped(account.taskListRead ? NoTasksText() : NoTaskListText())) +
                    QLatin1Char('\n');
            continue;
        }
        page += QStringLiteral("<table>\n<thead><tr>");
        for (const QString& heading : Headings()) {
            page += Element("th", Escaped(heading));
        }
        page += QStringLiteral("</tr></thead>\n<tbody>\n");
        // Gathered while the rows are written, because a list cannot stand inside the table body.
        // It is added once the table is closed, and only if some task has missing days.
        QString missing;
        for (const TaskReport& task : account.tasks) {
            page += QStringLiteral("<tr>");
            for (const QString& cell : RowCells(task)) {
                page += Element("td", Escaped(cell));
            }
            page += Element("td", SvgChart(task.figures.days)) + QStringLiteral("</tr>\n");
            if (const QString days = MissingDaysText(task); !days.isEmpty()) {
                missing +=
                    Element("li", Escaped(Text(task.name) +
                                          QCoreApplication::translate("AvailabilityReport", "：") +
                                          days)) +
                    QLatin1Char('\n');
            }
        }
        page += QStringLiteral("</tbody>\n</table>\n");
        if (!missing.isEmpty()) {
            page += Element("h3", Escaped(MissingHeading())) + QStringLiteral("\n<ul>\n") +
                    missing + QStringLiteral("</ul>\n");
        }
    }
    page += QStringLiteral("</body>\n</html>\n");
    return page.toUtf8();
}

QByteArray ReportBytes(const Report& report, ReportFormat format) {
    switch (format) {
        case ReportFormat::Pdf:
            return ReportPdf(report);
        case ReportFormat::Csv:
            return ReportCsv(report);
        case ReportFormat::Html:
            // HTML leaves the switch for the return below, so the function returns a document on
            // all paths.
            break;
    }
    return ReportHtml(report);
}

// Returns an empty text on success and the file's error message otherwise.
QString WriteReport(const Report& report, ReportFormat format, const QString& path) {
    const QByteArray bytes = ReportBytes(report, format);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target at commit. If
    // opening, writing or committing fails, an earlier report at `path` is left as it was. A short
    // write counts as a failure, and without commit the new data is discarded.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        return {};
    }
    return file.errorString();
}

}  // namespace zarvo::report
