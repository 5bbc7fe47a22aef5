// One running Zarvo per working directory: the working directory holds the account's files, so
// a second start there hands its arguments to the running instance instead of running beside it.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>

class QLocalSocket;
class QWidget;

namespace zarvo {

// The name of the guard of `workingDirectory`: the same for every path that leads to the same
// folder (its canonical form), different for different folders and different users.
QString InstanceGuardName(const std::filesystem::path& workingDirectory);

// The guard of one working directory: a lock file that names the process holding it, and a
// local server of the same name that takes the arguments of later starts. The lock of a
// process that no longer runs is taken over, and a socket file it left behind is replaced, so
// that a crash leaves nothing stale in the way.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const std::filesystem::path& workingDirectory,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the guard and starts listening for later starts; false when another running
    // instance holds it (or the guard cannot be made at all).
    bool claim();

    // Hands `arguments` to the instance holding the guard and waits for it to answer; false
    // when none answers within `timeout`. Blocks: for use before anything else runs.
    bool handOver(const QStringList& arguments, std::chrono::milliseconds timeout) const;

    // The lock file and the server name (its socket lies in the temporary folder).
    QString lockFilePath() const;
    const QString& serverName() const { return name_; }

signals:
    // A later start in the same working directory handed over its arguments.
    void activationRequested(const QStringList& arguments);

private:
    void acceptRequests();
    void readRequest(QLocalSocket& socket);

    QString name_;
    QLockFile lock_;
    QLocalServer server_;
};

// Shows `window` in front, as it was before it was hidden or minimized.
void BringToFront(QWidget& window);

}  // namespace zarvo
