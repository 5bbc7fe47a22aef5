// The figures of availability as the report and the window show them, and the colour of a day.
#pragma once

#include "availability/availability.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

namespace zarvo::report {

// "无数据", what every figure shows without data.
QString NoDataText();
// "99.95 %": rounded down to two decimals, so a period short of 100 % never reads as 100 %.
QString PercentText(std::optional<double> percent);
// "123 ms", rounded.
QString ResponseText(std::optional<double> milliseconds);
// "42 秒", "1 小时 5 分".
QString DurationWords(availability::Seconds seconds);
// "2 次，共 1 小时 5 分，最长 1 小时", "无", or "无事件记录" where the history was not read.
QString OutagesText(const std::optional<availability::OutageFigures>& outages);
// "2026-12-15（96.50 %）", or NoDataText().
QString WorstDayText(const std::optional<availability::DayValues>& day);

// "2026-12-15：可用率 99.50 %，平均响应时间 120 ms", a day as a chart's tip names it.
QString DayTipText(const availability::DayValues& day);

// The colour of a day of the given class on `palette`. The three classes with data differ in
// lightness as well as in hue (on a light palette good darkest, below 95 % in between, 95 % to
// 99 % lightest; the other way round on a dark one), so that they are told apart without colour
// vision; a day without data takes the palette's mid-light shade.
QColor DayColour(availability::DayClass dayClass, const QPalette& palette);

}  // namespace zarvo::report
