/*
 * Turns the program's arguments into either options to start with or text to print, and neither
 * prints nor exits itself. The argc/argv form converts the raw bytes with ArgumentText, sets up a
 * short-lived core application and hands over to the other form, which parses and checks. File and
 * account names go back to bytes through ArgumentBytes, so names that are not valid UTF-8 survive
 * the trip through QString. The first problem found ends the reading with a usage error.
 */
#include "desktop/command_line.h"

#include "availability/availability.h"
#include "res/build_info.h"
#include "settings/autostart.h"
#include "settings/data_folder.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <string>
#include <system_error>

namespace zarvo {

namespace {

constexpr int kUsageExitCode = 2;
constexpr char16_t kEscapedBytes = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// Whether the unit at `at` stands for a byte: a low surrogate of that range with no high
// surrogate before it (a character beyond U+FFFF may end in the same range).
bool IsEscapedByte(const QString& text, qsizetype at) {
    const char16_t unit = text.at(at).unicode();
    // U+1F480 is held as U+D83D U+DC80: its second unit lies in the range but follows a high
    // surrogate, so it belongs to a character and does not stand for the byte 0x80.
    return unit >= kEscapedBytes + 0x80 && unit <= kEscapedBytes + 0xFF &&
           !(at > 0 && text.at(at - 1).isHighSurrogate());
}

CommandLine UsageError(const QString& error, const QCommandLineParser& parser) {
    const QString text = QCoreApplication::applicationName() + QStringLiteral(": ") + error +
                         QStringLiteral("\n\n") + parser.helpText();
    return {.standardError = text.toStdString(), .exitCode = kUsageExitCode};
}

}  // namespace

// Plain fromUtf8 would replace invalid bytes for good. An argument with an invalid byte is
// therefore kept byte by byte, its valid parts too: the bytes 61 C3 A9 FF become U+0061 U+DCC3
// U+DCA9 U+DCFF, which ArgumentBytes turns back into the same four bytes.
QString ArgumentText(QByteArrayView bytes) {
    if (bytes.isValidUtf8()) {
        return QString::fromUtf8(bytes);
    }
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text +=
            QChar(value < 0x80 ? char16_t{value} : static_cast<char16_t>(kEscapedBytes + value));
    }
    return text;
}

std::string ArgumentBytes(const QString& text) {
    std::string bytes;
    qsizetype at = 0;
    while (at < text.size()) {
        if (IsEscapedByte(text, at)) {
            bytes += static_cast<char>(text.at(at).unicode() - kEscapedBytes);
            ++at;
            continue;
        }
        // Gathers the longest run without escaped bytes and converts it in one go, because the two
        // halves of a surrogate pair cannot be converted separately. Starting at `at + 1` takes at
        // least one unit, so the outer loop always moves on.
        qsizetype end = at + 1;
        while (end < text.size() && !IsEscapedByte(text, end)) {
            ++end;
        }
        bytes += text.sliced(at, end - at).toStdString();
        at = end;
    }
    return bytes;
}

CommandLine ReadCommandLine(const QStringList& arguments,
                            const std::filesystem::path& workingDirectory) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zarvo 网站监视器"));
    // Qt's own options are read by the window system's application object, after this parser,
    // so help lists only Zarvo's options, without the "--help-all" of addHelpOption().
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
    parser.addOption(helpOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    // Qt takes option names without their leading dashes, hence mid(2).
    const QCommandLineOption minimizedOption(
        QString::fromUtf8(kMinimizedOption).mid(2),
        QStringLiteral("Start hidden in the tray, or minimized where there is no tray."));
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral("Read the settings from FILE instead of the default settings file."),
        QStringLiteral("FILE"));
    const QCommandLineOption dataFolderOption(
        QString::fromUtf8(kDataFolderOption).mid(2),
        QStringLiteral("Work in the data folder $XDG_DATA_HOME/zarvo (made with mode 0700) "
                       "instead of the working directory; the menu entry passes it."));
    const QCommandLineOption reportOption(
        QStringLiteral("availability-report"),
        QStringLiteral("Write the availability report of PERIOD (YYYY-MM or "
                       "YYYY-MM-DD..YYYY-MM-DD) into the --output FILE and end."),
        QStringLiteral("PERIOD"));
    const QCommandLineOption outputOption(
        QStringLiteral("output"),
        QStringLiteral("The report's file; .pdf, .csv or .html says its format."),
        QStringLiteral("FILE"));
    const QCommandLineOption accountOption(QStringLiteral("account"),
                                           QStringLiteral("Report only the account USER."),
                                           QStringLiteral("USER"));
    parser.addOption(minimizedOption);
    parser.addOption(configOption);
    parser.addOption(dataFolderOption);
    parser.addOption(reportOption);
    parser.addOption(outputOption);
    parser.addOption(accountOption);

    // parse() only reports an error, where process() would print it and end the program. It comes
    // before the help test, so an unknown option is an error even beside --help, while --help wins
    // over a stray argument or a bad period.
    if (!parser.parse(arguments)) {
        return UsageError(parser.errorText(), parser);
    }
    if (parser.isSet(helpOption)) {
        return {.standardOutput = parser.helpText().toStdString()};
    }
    if (parser.isSet(versionOption)) {
        const QString version = QCoreApplication::applicationName() + QLatin1Char(' ') +
                                QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return {.standardOutput = version.toStdString()};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return UsageError(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()),
            parser);
    }
    StartOptions options{.minimized = parser.isSet(minimizedOption),
                         .dataFolder = parser.isSet(dataFolderOption)};
    if (parser.isSet(configOption)) {
        const QString file = parser.value(configOption);
        if (file.isEmpty()) {
            return UsageError(QStringLiteral("The settings file name is empty."), parser);
        }
        // An absolute FILE replaces the working directory in this join, a relative one is
        // appended: under /work, "a.ini" gives /work/a.ini, while "/etc/a.ini" stays as it is. A
        // later change of directory then does not change which file is meant.
        options.settingsFile = workingDirectory / ArgumentBytes(file);
    }
    if (parser.isSet(reportOption)) {
        const QString period = parser.value(reportOption);
        if (!availability::ParsePeriod(period.toStdString())) {
            return UsageError(
                QStringLiteral("The period '%1' is neither YYYY-MM nor YYYY-MM-DD..YYYY-MM-DD.")
                    .arg(period),
                parser);
        }
        const QString output = parser.value(outputOption);
        if (!parser.isSet(outputOption) || output.isEmpty()) {
            return UsageError(QStringLiteral("The report needs --output FILE."), parser);
        }
        // The text after the last dot, in lower case: "May.PDF" gives "pdf". Without a dot,
        // section() returns the whole name, so a file called just "pdf" would pass the suffix
        // test; the separate test for a dot turns it down.
        const QString suffix = output.section(QLatin1Char('.'), -1).toLower();
        if (!output.contains(QLatin1Char('.')) || output.endsWith(QLatin1Char('/')) ||
            (suffix != QLatin1String("pdf") && suffix != QLatin1String("csv") &&
             suffix != QLatin1String("html"))) {
            return UsageError(
                QStringLiteral("The report file '%1' ends in neither .pdf, .csv nor .html.")
                    .arg(output),
                parser);
        }
        options.availabilityReport =
            ReportRequest{.period = period.toStdString(),
                          .output = workingDirectory / ArgumentBytes(output),
                          .account = ArgumentBytes(parser.value(accountOption))};
        // An absent --account also gives an empty name, which AccountsNamed takes as all accounts.
        // One given as empty, as from an unset shell variable, is refused so that it does not
        // widen the report.
        if (parser.isSet(accountOption) && options.availabilityReport->account.empty()) {
            return UsageError(QStringLiteral("The account's user name is empty."), parser);
        }
    } else if (parser.isSet(outputOption) || parser.isSet(accountOption)) {
        return UsageError(
            QStringLiteral("--output and --account go with --availability-report only."), parser);
    }
    return {.options = options};
}

std::string UsageText() {
    // The first argument stands where the parser expects the program's name and skips it. The
    // empty working directory is not used, since --help returns before a file name is joined to
    // it.
    return ReadCommandLine({QCoreApplication::applicationName(), QStringLiteral("--help")}, {})
        .standardOutput;
}

CommandLine ReadCommandLine(int argc, char** argv) {
    // The arguments as the system gave them, before anything can change argv.
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments << ArgumentText(argv[index]);
    }
    // A core application gives the parser the program's name and version without needing a
    // display; it is gone before the window system's application object is made.
    QCoreApplication::setApplicationVersion(QString::fromUtf8(res::kVersion));
    // QCoreApplication keeps a reference to the count it is given, so `count` is declared before
    // `reader` and outlives it.
    int count = argc;
    const QCoreApplication reader(count, argv);
    std::error_code error;
    // On failure this gives an empty path, not an exception, and file names joined to it stay as
    // they were typed.
    const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
    return ReadCommandLine(arguments, workingDirectory);
}

}  // namespace zarvo
