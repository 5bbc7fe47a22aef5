/*
 * Keeps one instance per folder and user, and carries the arguments of later starts to it. A start
 * calls claim(); one that fails can call handOver(), which connects to the server named name_,
 * sends a length-prefixed request and waits for one byte. In the running instance,
 * acceptRequests() passes each connection to readRequest(), which answers and emits
 * activationRequested. The lock decides who may own the socket, so it is taken before listening
 * and outlives the server.
 */
#include "desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>
#include <QtEndian>

#include <unistd.h>

#include <system_error>

namespace zarvo {

namespace {

// A request is the arguments as a QDataStream string list, preceded by its length; the answer
// is one byte.
constexpr quint32 kMaxRequestBytes = 64 * 1024;
constexpr char kAcknowledged = 'A';
constexpr unsigned long kConnectRetryMs = 25;

// canonical() resolves symbolic links but needs an existing folder; otherwise the path is only
// made absolute and tidied as text.
std::filesystem::path CanonicalFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    return error ? std::filesystem::absolute(folder, error).lexically_normal() : canonical;
}

// QDataStream writes big-endian by default, which readRequest() relies on. The list {"a"} takes 4
// + 4 + 2 = 10 bytes, so the request is 14 bytes and starts with 00 00 00 0A.
QByteArray EncodeRequest(const QStringList& arguments) {
    QByteArray payload;
    QDataStream payloadStream(&payload, QIODevice::WriteOnly);
    payloadStream << arguments;
    QByteArray request;
    QDataStream requestStream(&request, QIODevice::WriteOnly);
    requestStream << static_cast<quint32>(payload.size());
    return request + payload;
}

// Connects, retrying while the holder of the lock has not started listening yet.
bool ConnectBefore(QLocalSocket& socket, const QString& name, const QDeadlineTimer& deadline) {
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            return true;
        }
        // Checked after the attempt, so even a zero timeout gets one try.
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(kConnectRetryMs);
    }
}

QString LockFileOf(const QString& guardName) {
    return QDir(QDir::tempPath()).filePath(guardName + QStringLiteral(".lock"));
}

}  // namespace

// The digest keeps the name's length independent of the folder's, which matters because Unix
// socket paths are limited to about a hundred bytes.
QString InstanceGuardName(const std::filesystem::path& workingDirectory) {
    const QByteArray folder = QByteArray::fromStdString(CanonicalFolder(workingDirectory).string());
    const QByteArray digest =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("zarvo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

// name_ must stay declared before lock_, whose path is built from it.
SingleInstance::SingleInstance(const std::filesystem::path& workingDirectory, QObject* parent)
    : QObject(parent), name_(InstanceGuardName(workingDirectory)), lock_(LockFileOf(name_)) {
    // Only the user's own processes may hand arguments over.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptRequests);
}

// Closing while lock_ is still held keeps this from removing the socket file of a successor.
SingleInstance::~SingleInstance() {
    server_.close();
}

QString SingleInstance::lockFilePath() const {
    return LockFileOf(name_);
}

// Without the lock, removing the socket file could cut off a running instance.
bool SingleInstance::claim() {
    // tryLock removes a lock whose process no longer runs before taking it.
    if (!lock_.tryLock(0)) {
        return false;
    }
    // Whoever held the lock before is gone, so a socket file of that name is stale.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

bool SingleInstance::handOver(const QStringList& arguments,
                              std::chrono::milliseconds timeout) const {
    // One deadline covers all steps: of 2000 ms, a connection that takes 500 leaves 1500 for
    // writing and the answer.
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    if (!ConnectBefore(socket, name_, deadline)) {
        return false;
    }
    socket.write(EncodeRequest(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledged;
}

void SingleInstance::acceptRequests() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(*socket); });
        // abort() in readRequest() can emit disconnected while the socket is still in use there,
        // so deletion must be deferred.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and no signal would announce them
        // again.
        readRequest(*socket);
    }
}

void SingleInstance::readRequest(QLocalSocket& socket) {
    QDataStream stream(&socket);
    quint32 length = 0;
    if (socket.bytesAvailable() < static_cast<qint64>(sizeof length)) {
        return;
    }
    // Peeking leaves the length in place, so a call that finds the request incomplete consumes
    // nothing and the next readyRead starts over.
    socket.peek(reinterpret_cast<char*>(&length), sizeof length);
    length = qFromBigEndian(length);
    if (length > kMaxRequestBytes) {
        socket.abort();
        return;
    }
    if (socket.bytesAvailable() < static_cast<qint64>(sizeof length + length)) {
        return;  // the rest is still on its way
    }
    socket.skip(sizeof length);
    QStringList arguments;
    stream >> arguments;
    disconnect(&socket, &QLocalSocket::readyRead, this, nullptr);
    socket.putChar(kAcknowledged);
    // The answer goes out before the signal, so slow handlers do not keep the other start waiting.
    socket.flush();
    emit activationRequested(arguments);
}

void BringToFront(QWidget& window) {
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace zarvo
