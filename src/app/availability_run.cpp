/*
 * Runs the command-line report as one straight pass: resolves settings and accounts, parses the
 * period and the output format, builds the report in memory, then writes it. Each step returns its
 * own exit code on failure, so no output is attempted until the request has proved usable.
 */
#include "app/availability_run.h"

#include "app/zarvo_app.h"
#include "availability/report_model.h"
#include "report/availability_report.h"
#include "res/build_info.h"
#include "session/history_feed.h"
#include "ui/translation.h"

#include <QGuiApplication>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace zarvo {

int RunAvailabilityReport(int& argc, char** argv, const StartOptions& options) {
    // The caller must have checked that this optional is set, as main does; dereferencing an empty
    // one is undefined.
    const ReportRequest& request = *options.availabilityReport;
    // The PDF's fonts need a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform plugin while this object is constructed, so the variable has to be
    // set before it.
    QGuiApplication app(argc, argv);
    app.setApplicationVersion(QString::fromUtf8(res::kVersion));
    // The usage as the command line prints it, before the translations (Qt's own too) are in.
    const std::string usage = UsageText();
    const Translations translations(app, EnvironmentWantsEnglish());

    const AppSettings settings = StartSettings(options);
    std::error_code error;
    const auto accounts = availability::AccountsNamed(
        availability::AccountsOf(settings, std::filesystem::current_path(error)), request.account);
    // An empty name asks for every account, so finding none is an error only when a name was
    // given.
    if (!request.account.empty() && accounts.empty()) {
        std::fprintf(stderr, "Zarvo: no account '%s' in the settings or user.ini\n\n%s",
                     request.account.c_str(), usage.c_str());
        return 2;
    }
    const auto period = availability::ParsePeriod(request.period);
    const auto format = report::ReportFormatOf(QString::fromStdString(request.output.string()));
    if (!period || !format) {  // ReadCommandLine let neither through
        std::fprintf(stderr, "Zarvo: bad period or report file\n\n%s", usage.c_str());
        return 2;
    }
    const availability::Report built =
        availability::BuildReport(accounts, *period, HistoryFilePath(), std::time(nullptr));
    const QString path = QString::fromStdString(request.output.string());
    // An empty reason means the file was written.
    if (const QString reason = report::WriteReport(built, *format, path); !reason.isEmpty()) {
        std::fprintf(stderr, "Zarvo: cannot write %s: %s\n", request.output.c_str(),
                     reason.toUtf8().constData());
        return 1;
    }
    return 0;
}

}  // namespace zarvo
