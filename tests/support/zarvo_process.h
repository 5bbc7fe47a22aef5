// The built Zarvo program run as a process of its own, in a given working directory, on the
// offscreen platform, with its own settings folder. ZARVO_BINARY names the program (a compile
// definition of the test programs that use this header).
#pragma once

#include "desktop/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>

namespace zarvo::test {

// The environment of a Zarvo process: this one's, on the offscreen platform, with its settings
// under `configHome` and without an API address override.
inline QProcessEnvironment ZarvoEnvironment(const std::filesystem::path& configHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(configHome));
    environment.remove(QStringLiteral("ZARVO_API_BASE"));
    return environment;
}

// How a Zarvo process is started beyond its arguments and environment.
struct ZarvoLaunch {
    // Runs in the child between fork and exec, e.g. to become another user.
    std::function<void()> inChild;
    // Starts this program instead, e.g. a shell that runs Zarvo with arguments that are not
    // text; `arguments` are then the program's.
    QString program;
};

// One Zarvo process; killed on destruction when it still runs, and then the guard files it
// leaves are removed as well (kill() leaves them, as a crash would).
class ZarvoProcess {
public:
    ZarvoProcess(const std::filesystem::path& workingDirectory, const QStringList& arguments,
                 const QProcessEnvironment& environment, const ZarvoLaunch& launch = {})
        : m_workingDirectory(workingDirectory) {
        m_process.setWorkingDirectory(QString::fromStdString(workingDirectory));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(launch.program.isEmpty() ? QStringLiteral(ZARVO_BINARY)
                                                      : launch.program);
        m_process.setArguments(arguments);
        if (launch.inChild) {
            m_process.setChildProcessModifier(launch.inChild);
        }
        m_clock.start();
        m_process.start();
        m_process.waitForStarted();
    }
    ~ZarvoProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            kill();
            const SingleInstance guard(m_workingDirectory);
            std::error_code ignored;
            std::filesystem::remove(guard.lockFilePath(), ignored);
            std::filesystem::remove(guard.socketPath(), ignored);
        }
    }
    ZarvoProcess(const ZarvoProcess&) = delete;
    ZarvoProcess& operator=(const ZarvoProcess&) = delete;

    // Waits for the end without serving this process's own events.
    bool waitForEnd(std::chrono::milliseconds timeout) {
        const bool ended = m_process.waitForFinished(static_cast<int>(timeout.count()));
        m_elapsed = std::chrono::milliseconds(m_clock.elapsed());
        return ended;
    }
    // Waits for the end while this process's own events (windows, servers) are served.
    bool serveUntilEnd(std::chrono::milliseconds timeout) {
        const QDeadlineTimer deadline(timeout);
        while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process.waitForFinished(5);
        }
        m_elapsed = std::chrono::milliseconds(m_clock.elapsed());
        return m_process.state() == QProcess::NotRunning;
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    void kill() {
        m_process.kill();
        m_process.waitForFinished();
    }

    int exitCode() const { return m_process.exitCode(); }
    bool exitedNormally() const { return m_process.exitStatus() == QProcess::NormalExit; }
    // From the start to the end seen by the last wait.
    std::chrono::milliseconds elapsed() const { return m_elapsed; }
    std::string standardOutput() { return m_process.readAllStandardOutput().toStdString(); }
    std::string standardError() { return m_process.readAllStandardError().toStdString(); }
    qint64 pid() const { return m_process.processId(); }

private:
    std::filesystem::path m_workingDirectory;
    QProcess m_process;
    QElapsedTimer m_clock;
    std::chrono::milliseconds m_elapsed{0};
};

// Polls `condition` until it holds or `timeout` has passed; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Every file under `folder` with its size and modification time, to tell whether anything was
// written.
inline std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>
FileSnapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        files[name] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    }
    return files;
}

}  // namespace zarvo::test
