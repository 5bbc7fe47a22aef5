// One running Zarvo per working directory: the working directory holds the account's files, so
// a second start there hands its arguments to the running instance instead of running beside it.
//
// The guard lives in a folder that this user alone can reach: the runtime folder
// ($XDG_RUNTIME_DIR), or else /tmp/zarvo-<uid>. A folder that is not the user's own, is open to
// others or is a symbolic link is refused, so no other user can hold the guard or receive the
// command line. Its identity is the working folder alone: $TMPDIR plays no part.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <optional>

class QLocalSocket;
class QWidget;

namespace zarvo {

// The name of the guard of `workingDirectory` within the guard's folder: the same for every path
// that leads to the same folder (its canonical form), different for different folders.
QString InstanceGuardName(const std::filesystem::path& workingDirectory);

// A file descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The guard of one working directory: a lock file, locked by the process holding the guard
// (the kernel lets go of it when that process ends, however it ends), and a local socket that
// takes the arguments of later starts. Both lie in the guard's folder, which is opened once and
// then used through its descriptor, so the socket's address stays short whatever the folder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Taken,          // this process holds the guard and listens for later starts
        HeldByAnother,  // a running instance holds it: hand over
        Unguarded,      // no guard can be had here; this process runs without one
    };
    enum class HandOver {
        Accepted,  // the running instance took the arguments
        NoAnswer,  // none answered in time
        NotOurs,   // what answers is another user's: nothing was sent
    };

    // Opens (or makes) the guard's folder; problems() tells which folders were refused and why.
    explicit SingleInstance(const std::filesystem::path& workingDirectory,
                            QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the guard and starts listening for later starts.
    Claim claim();

    // Hands `arguments` to the instance holding the guard and waits for it to answer within
    // `timeout`. Blocks: for use before anything else runs.
    HandOver handOver(const QStringList& arguments, std::chrono::milliseconds timeout) const;

    // What a start does with the guard: takes it, or hands over to the running instance and
    // gives the exit code to end with. What went wrong on the way goes to standard error.
    std::optional<int> claimOrHandOver(const QStringList& arguments,
                                       std::chrono::milliseconds timeout);

    // Why the guard is not where it would be, one line each (refused folders, foreign files).
    const QStringList& problems() const { return m_problems; }

    // The guard's folder, lock file and socket; empty when no folder could be had.
    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path lockFilePath() const;
    std::filesystem::path socketPath() const;

signals:
    // A later start in the same working directory handed over its arguments.
    void activationRequested(const QStringList& arguments);

private:
    enum class LockTry { Locked, HeldByAnother, Again, Failed };
    LockTry lockOnce();
    void listen();
    QString throughFolder(const QString& name) const;
    void acceptRequests();
    void readRequest(QLocalSocket& socket);

    QString m_name;
    QStringList m_problems;
    std::filesystem::path m_folder;
    UniqueFd m_folderFd;
    UniqueFd m_lock;
    QLocalServer m_server;
};

// Shows `window` in front, as it was before it was hidden or minimized.
void BringToFront(QWidget& window);

}  // namespace zarvo
