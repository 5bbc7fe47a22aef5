// The program's command line: its options, read before any window or display is needed.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>

namespace zarvo {

// An availability report to write instead of starting the window.
struct ReportRequest {
    std::string period;            // as availability::ParsePeriod reads it
    std::filesystem::path output;  // absolute; its extension names the format
    std::string account;           // a user name, or empty for every account

    bool operator==(const ReportRequest&) const = default;
};

// What a start is asked to do.
struct StartOptions {
    // Start hidden in the tray, or minimized where there is no tray.
    bool minimized = false;
    // Work in the data folder ($XDG_DATA_HOME/zarvo) instead of the working directory: the
    // start from the menu.
    bool dataFolder = false;
    // Read (and save) the settings here instead of in the default settings file; absolute.
    std::optional<std::filesystem::path> settingsFile;
    // Write this report and end, without a window, the service or the one-instance guard.
    std::optional<ReportRequest> availabilityReport;

    bool operator==(const StartOptions&) const = default;
};

// The command line read: either the options to start with, or a text to print and an exit code
// to end with at once (help, version, or a usage error).
struct CommandLine {
    std::optional<StartOptions> options;
    std::string standardOutput;
    std::string standardError;
    int exitCode = 0;
};

// One argument's bytes as text and back, losslessly. File names on Linux are bytes, not always
// UTF-8: an argument that is not UTF-8 has each byte above 0x7F as U+DC80..U+DCFF, lone
// surrogates that no UTF-8 text decodes to, so ArgumentBytes gives back the very bytes.
QString ArgumentText(QByteArrayView bytes);
std::string ArgumentBytes(const QString& text);

// Reads `arguments` (the program's name first, each as ArgumentText gives it). "--help" and
// "--version" print to standard output and end with 0; an unknown option, a missing value or an
// unexpected argument prints the error and the usage to standard error and ends with 2, and so
// do a bad "--availability-report" PERIOD, an "--output" FILE not ending in .pdf, .csv or .html,
// and "--output" or "--account" without a report. Relative "--config" and "--output" files are
// taken from `workingDirectory`.
CommandLine ReadCommandLine(const QStringList& arguments,
                            const std::filesystem::path& workingDirectory);

// The usage, as "--help" prints it.
std::string UsageText();

// ReadCommandLine for main()'s arguments, before any application object exists.
CommandLine ReadCommandLine(int argc, char** argv);

}  // namespace zarvo
