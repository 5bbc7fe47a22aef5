/*
 * Turns availability figures into the words and day colours shown to the user. The functions keep
 * no state, and the longer texts are put together from the shorter ones, so a missing percentage
 * or response time reads alike on its own, in the worst day and in a day's tip. An empty optional
 * becomes words instead of a zero. Texts are looked up at each call and so follow the translator
 * installed then.
 */
#include "report/figure_text.h"

#include "history/history_event.h"
#include "ui/theme.h"
#include "ui/translation.h"

#include <QCoreApplication>

#include <cmath>

namespace zarvo::report {

namespace {}  // namespace

QString NoDataText() {
    return QCoreApplication::translate("AvailabilityFigures", "无数据");
}

QString PercentText(std::optional<double> percent) {
    if (!percent) {
        return NoDataText();
    }
    // Rounded down; the small term keeps 99.95 stored as 99.9499... at 99.95.
    const double shown = std::floor(*percent * 100 + 1e-6) / 100;
    // Always two decimals: 99.999 is floored to 99.99 above, where formatting it directly would
    // round it up to "100.00 %".
    return QString::number(shown, 'f', 2) + QStringLiteral(" %");
}

QString ResponseText(std::optional<double> milliseconds) {
    if (!milliseconds) {
        return NoDataText();
    }
    return QString::number(*milliseconds, 'f', 0) + QStringLiteral(" ms");
}

QString DurationWords(availability::Seconds seconds) {
    return Translated(history::DescribeDuration(seconds));
}

QString OutagesText(const std::optional<availability::OutageFigures>& outages) {
    if (!outages) {
        return QCoreApplication::translate("AvailabilityFigures", "无事件记录");
    }
    // Zero outages in a history that was read is a real result, kept apart from the empty optional
    // above.
    if (outages->count == 0) {
        return QCoreApplication::translate("AvailabilityFigures", "无");
    }
    // translate() itself puts the count in for %n and picks the plural form by it; %1 and %2 are
    // left for arg().
    return QCoreApplication::translate("AvailabilityFigures", "%n 次，共 %1，最长 %2", nullptr,
                                       outages->count)
        .arg(DurationWords(outages->total), DurationWords(outages->longest));
}

QString WorstDayText(const std::optional<availability::DayValues>& day) {
    // A day can be present without an uptime; its date is then left out too.
    if (!day || !day->uptime) {
        return NoDataText();
    }
    return QCoreApplication::translate("AvailabilityFigures", "%1（%2）")
        .arg(QString::fromStdString(availability::DateText(day->date)), PercentText(day->uptime));
}

QString DayTipText(const availability::DayValues& day) {
    return QCoreApplication::translate("AvailabilityFigures", "%1：可用率 %2，平均响应时间 %3")
        .arg(QString::fromStdString(availability::DateText(day.date)), PercentText(day.uptime),
             ResponseText(day.responseMs));
}

QColor DayColour(availability::DayClass dayClass, const QPalette& palette) {
    // On a dark palette the order of lightness turns round, so that every class stands out from
    // the background: good lightest there, darkest on a light one.
    const bool dark = IsDarkPalette(palette);
    // Lightness for good, poor and fair runs 80, 130, 190 on a light palette and 175, 140, 100 on
    // a dark one.
    switch (dayClass) {
        case availability::DayClass::Good:
            return QColor::fromHsl(130, 150, dark ? 175 : 80);  // green
        case availability::DayClass::Fair:
            return QColor::fromHsl(42, 230, dark ? 100 : 190);  // amber
        case availability::DayClass::Poor:
            return QColor::fromHsl(0, 200, dark ? 140 : 130);  // red, between the two
        case availability::DayClass::NoData:
            break;
    }
    return palette.color(QPalette::Midlight);
}

}  // namespace zarvo::report
