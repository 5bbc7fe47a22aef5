/*
 * Turns the start arguments into a CommandLine holding text to print, a usage error with its exit
 * code, or the options to start with. The argc/argv overload gathers the arguments and the current
 * folder through a short-lived application object, then passes both to the other overload, which
 * does the parsing.
 */
#include "desktop/command_line.h"

#include "res/build_info.h"
#include "settings/autostart.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <system_error>

namespace zarvo {

namespace {

constexpr int kUsageExitCode = 2;

CommandLine UsageError(const QString& error, const QCommandLineParser& parser) {
    const QString text = QCoreApplication::applicationName() + QStringLiteral(": ") + error +
                         QStringLiteral("\n\n") + parser.helpText();
    return {.standardError = text.toStdString(), .exitCode = kUsageExitCode};
}

}  // namespace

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
    // QCommandLineOption refuses names that begin with a dash, so mid(2) drops the first two
    // characters of the option as it is typed.
    const QCommandLineOption minimizedOption(
        QString::fromUtf8(kMinimizedOption).mid(2),
        QStringLiteral("Start hidden in the tray, or minimized where there is no tray."));
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral("Read the settings from FILE instead of the default settings file."),
        QStringLiteral("FILE"));
    parser.addOption(minimizedOption);
    parser.addOption(configOption);

    // parse() only reports a failure, whereas process() would print and exit by itself. An unknown
    // option is therefore an error even beside --help.
    if (!parser.parse(arguments)) {
        return UsageError(parser.errorText(), parser);
    }
    // Help wins over version, and both win over the checks below, so "--help extra" prints help.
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
    StartOptions options{.minimized = parser.isSet(minimizedOption)};
    if (parser.isSet(configOption)) {
        const QString file = parser.value(configOption);
        // "--config=" gives an empty value, which joined to workingDirectory would name the folder
        // itself.
        if (file.isEmpty()) {
            return UsageError(QStringLiteral("The settings file name is empty."), parser);
        }
        // An absolute file replaces the folder: from /home/u, "a.ini" becomes /home/u/a.ini, but
        // "/etc/a.ini" stays as it is.
        options.settingsFile = workingDirectory / file.toStdString();
    }
    return {.options = options};
}

CommandLine ReadCommandLine(int argc, char** argv) {
    // A core application gives the parser the program's name and version without needing a
    // display; it is gone before the window system's application object is made.
    QCoreApplication::setApplicationVersion(QString::fromUtf8(res::kVersion));
    // QCoreApplication keeps a reference to the count, so this copy must outlive reader.
    int count = argc;
    const QCoreApplication reader(count, argv);
    std::error_code error;
    // On failure the path is empty instead of an exception being thrown, and a relative settings
    // file then stays relative.
    const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
    return ReadCommandLine(QCoreApplication::arguments(), workingDirectory);
}

}  // namespace zarvo
