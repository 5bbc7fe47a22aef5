// The availability report of a period, as PDF, CSV or HTML: for each account, each task's
// availability, average response time, worst day and the outages seen on this machine, with a
// chart of its days (PDF, HTML), how each figure was computed and the days without data.
#pragma once

#include "availability/report_model.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zarvo::report {

enum class ReportFormat { Pdf, Csv, Html };

// The format a file name's extension asks for: ".pdf", ".csv" or ".html" (any case); none for
// another.
std::optional<ReportFormat> ReportFormatOf(const QString& fileName);

// The report's bytes. The PDF needs a QGuiApplication (its fonts).
QByteArray ReportPdf(const availability::Report& report);
// UTF-8 with a byte order mark; cells neutralised as the event history's export does.
QByteArray ReportCsv(const availability::Report& report);
// A well-formed XHTML page, the charts as inline SVG.
QByteArray ReportHtml(const availability::Report& report);
QByteArray ReportBytes(const availability::Report& report, ReportFormat format);

// Writes the report into `path`, replacing the file in one step (a failed write leaves no half
// file). The reason in words when it could not be written, else empty.
QString WriteReport(const availability::Report& report, ReportFormat format, const QString& path);

}  // namespace zarvo::report
