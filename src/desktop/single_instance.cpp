#include "desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

// A request is the arguments as a QDataStream string list, preceded by its length; the answer
// is one byte.
constexpr quint32 kMaxRequestBytes = 64 * 1024;
constexpr char kAcknowledged = 'A';
constexpr unsigned long kConnectRetryMs = 25;
// A lock file taken just as its holder removed it guards nothing; the next try makes a new one.
constexpr int kLockAttempts = 3;
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

std::filesystem::path CanonicalFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    return error ? std::filesystem::absolute(folder, error).lexically_normal() : canonical;
}

QByteArray EncodeRequest(const QStringList& arguments) {
    QByteArray payload;
    QDataStream payloadStream(&payload, QIODevice::WriteOnly);
    payloadStream << arguments;
    QByteArray request;
    QDataStream requestStream(&request, QIODevice::WriteOnly);
    requestStream << static_cast<quint32>(payload.size());
    return request + payload;
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Mode(mode_t mode) {
    return QStringLiteral("0%1").arg(mode & 07777, 3, 8, QLatin1Char('0'));
}

QString PathText(const std::filesystem::path& path) {
    return QString::fromLocal8Bit(path.c_str());
}

// A folder that may hold the guard: the runtime folder as the session gives it, or one of our
// own in /tmp, which we make. /tmp rather than $TMPDIR: every start in a working folder must
// find the same guard, whatever its environment says about temporary files.
struct FolderChoice {
    std::filesystem::path path;
    bool make = false;
};

std::vector<FolderChoice> GuardFolderChoices() {
    std::vector<FolderChoice> choices;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        choices.push_back({.path = runtime});
    }
    choices.push_back({.path = "/tmp/zarvo-" + std::to_string(::getuid()), .make = true});
    return choices;
}

// Why the entry `path` cannot be opened as a folder, after open() failed with `error`.
QString WhyNotAFolder(const std::filesystem::path& path, int error) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            return QStringLiteral("it is a symbolic link");
        }
        if (!S_ISDIR(status.st_mode)) {
            return QStringLiteral("it is not a folder");
        }
    }
    return SystemError(error);
}

// Why a folder with `status` is not private to this user; empty when it is.
QString WhyNotPrivate(const struct stat& status) {
    if (status.st_uid != ::getuid()) {
        return QStringLiteral("it belongs to another user (uid %1)").arg(status.st_uid);
    }
    if ((status.st_mode & kOthersBits) != 0) {
        return QStringLiteral("other users may use it (mode %1)").arg(Mode(status.st_mode));
    }
    return {};
}

// Opens `choice` as a folder this user alone can reach: a real folder, not a symbolic link,
// owned by this user and closed to everyone else. An empty descriptor and `whyNot` otherwise.
UniqueFd OpenPrivateFolder(const FolderChoice& choice, QString& whyNot) {
    if (!choice.path.is_absolute()) {
        whyNot = QStringLiteral("it is not an absolute path");
        return {};
    }
    const bool made = choice.make && ::mkdir(choice.path.c_str(), S_IRWXU) == 0;
    if (choice.make && !made && errno != EEXIST) {
        whyNot = SystemError(errno);
        return {};
    }
    UniqueFd folder(::open(choice.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        whyNot = WhyNotAFolder(choice.path, errno);
        return {};
    }
    if (made) {
        ::fchmod(folder.get(), S_IRWXU);  // whatever the umask took away or let through
    }
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0) {
        whyNot = SystemError(errno);
        return {};
    }
    whyNot = WhyNotPrivate(status);
    return whyNot.isEmpty() ? std::move(folder) : UniqueFd();
}

// Whether `fd` is still the file `name` in `folder` (its holder may have removed it meanwhile).
bool StillNamed(int fd, int folder, const char* name) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool IsOwnPlainFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::getuid();
}

enum class SocketFile { Missing, Ours, Foreign };

SocketFile InspectSocketFile(int folder, const char* name) {
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return SocketFile::Missing;
    }
    return S_ISSOCK(status.st_mode) && status.st_uid == ::getuid() ? SocketFile::Ours
                                                                   : SocketFile::Foreign;
}

// Whether the process at the other end of the connected local socket `fd` runs as this user.
bool PeerIsThisUser(qintptr fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::getuid();
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        UniqueFd old(std::exchange(m_fd, std::exchange(other.m_fd, -1)));
    }
    return *this;
}

QString InstanceGuardName(const std::filesystem::path& workingDirectory) {
    const QByteArray folder = QByteArray::fromStdString(CanonicalFolder(workingDirectory).string());
    const QByteArray digest =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("zarvo-%1").arg(QString::fromLatin1(digest));
}

SingleInstance::SingleInstance(const std::filesystem::path& workingDirectory, QObject* parent)
    : QObject(parent), m_name(InstanceGuardName(workingDirectory)) {
    for (const FolderChoice& choice : GuardFolderChoices()) {
        QString whyNot;
        m_folderFd = OpenPrivateFolder(choice, whyNot);
        if (m_folderFd) {
            m_folder = choice.path;
            break;
        }
        m_problems << QStringLiteral("%1 is not used for the one-instance guard: %2.")
                          .arg(PathText(choice.path), whyNot);
    }
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptRequests);
}

SingleInstance::~SingleInstance() {
    m_server.close();
    if (m_lock) {
        // Removed while still locked, so that no later start locks a file that is gone.
        ::unlinkat(m_folderFd.get(), (m_name + QStringLiteral(".lock")).toLatin1().constData(), 0);
    }
}

std::filesystem::path SingleInstance::lockFilePath() const {
    return m_folder.empty() ? m_folder
                            : m_folder / (m_name + QStringLiteral(".lock")).toStdString();
}

std::filesystem::path SingleInstance::socketPath() const {
    return m_folder.empty() ? m_folder : m_folder / m_name.toStdString();
}

// The entry `name` of the guard's folder, reached through the folder's descriptor: short
// whatever the folder's own path, and always the folder that was checked.
QString SingleInstance::throughFolder(const QString& name) const {
    return QStringLiteral("/proc/self/fd/%1/%2").arg(m_folderFd.get()).arg(name);
}

SingleInstance::Claim SingleInstance::claim() {
    if (!m_folderFd) {
        return Claim::Unguarded;
    }
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        switch (lockOnce()) {
            case LockTry::Locked:
                listen();
                return Claim::Taken;
            case LockTry::HeldByAnother:
                return Claim::HeldByAnother;
            case LockTry::Failed:
                return Claim::Unguarded;
            case LockTry::Again:
                break;
        }
    }
    m_problems << QStringLiteral("The lock file %1 cannot be taken.").arg(PathText(lockFilePath()));
    return Claim::Unguarded;
}

// One try at the lock file. A file of another user (only root could have put one into our
// folder) or anything but a plain file is never honoured: it is removed and made anew.
SingleInstance::LockTry SingleInstance::lockOnce() {
    const QByteArray name = (m_name + QStringLiteral(".lock")).toLatin1();
    struct stat status {};
    if (::fstatat(m_folderFd.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !IsOwnPlainFile(status)) {
        m_problems << QStringLiteral("A lock file that is not this user's was removed: %1.")
                          .arg(PathText(lockFilePath()));
        ::unlinkat(m_folderFd.get(), name.constData(), 0);
    }
    UniqueFd lock(::openat(m_folderFd.get(), name.constData(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!lock) {
        m_problems << QStringLiteral("The lock file %1 cannot be made: %2.")
                          .arg(PathText(lockFilePath()), SystemError(errno));
        return LockTry::Failed;
    }
    if (::fstat(lock.get(), &status) != 0 || !IsOwnPlainFile(status)) {
        return LockTry::Again;  // swapped after the look above
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? LockTry::HeldByAnother : LockTry::Again;
    }
    if (!StillNamed(lock.get(), m_folderFd.get(), name.constData())) {
        return LockTry::Again;
    }
    m_lock = std::move(lock);
    return LockTry::Locked;
}

void SingleInstance::listen() {
    // Whoever held the lock before is gone, so a socket of that name is stale (or not ours).
    ::unlinkat(m_folderFd.get(), m_name.toLatin1().constData(), 0);
    if (!m_server.listen(throughFolder(m_name))) {
        m_problems << QStringLiteral("Later starts cannot reach this one: %1.")
                          .arg(m_server.errorString());
    }
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& arguments,
                                                  std::chrono::milliseconds timeout) const {
    const QDeadlineTimer deadline(timeout);
    const QByteArray socketName = m_name.toLatin1();
    QLocalSocket socket;
    // Retries while the holder of the lock has not started listening yet.
    for (;;) {
        const SocketFile file = InspectSocketFile(m_folderFd.get(), socketName.constData());
        if (file == SocketFile::Foreign) {
            return HandOver::NotOurs;
        }
        if (file == SocketFile::Ours) {
            socket.connectToServer(throughFolder(m_name));
            if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
                break;
            }
        }
        if (deadline.hasExpired()) {
            return HandOver::NoAnswer;
        }
        QThread::msleep(kConnectRetryMs);
    }
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return HandOver::NotOurs;
    }
    socket.write(EncodeRequest(arguments));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            return HandOver::NoAnswer;
        }
    }
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return HandOver::NoAnswer;
        }
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledged ? HandOver::Accepted
                                                              : HandOver::NoAnswer;
}

std::optional<int> SingleInstance::claimOrHandOver(const QStringList& arguments,
                                                   std::chrono::milliseconds timeout) {
    const Claim claimed = claim();
    std::optional<int> exitCode;
    QString outcome;
    if (claimed == Claim::Unguarded) {
        outcome = QStringLiteral(
            "Zarvo runs without the one-instance guard: a second start in "
            "this folder would run beside this one.");
    } else if (claimed == Claim::HeldByAnother) {
        switch (handOver(arguments, timeout)) {
            case HandOver::Accepted:
                exitCode = 0;
                break;
            case HandOver::NoAnswer:
                outcome = QStringLiteral("Zarvo runs already in this folder but does not answer.");
                exitCode = 1;
                break;
            case HandOver::NotOurs:
                outcome = QStringLiteral(
                    "The one-instance guard of this folder is answered by another user; nothing "
                    "was handed over, and this Zarvo runs as the first one.");
                break;
        }
    }
    for (const QString& line : m_problems + QStringList{outcome}) {
        if (!line.isEmpty()) {
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        }
    }
    return exitCode;
}

void SingleInstance::acceptRequests() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only the user's own processes may hand arguments over.
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(*socket); });
        readRequest(*socket);
    }
}

void SingleInstance::readRequest(QLocalSocket& socket) {
    QDataStream stream(&socket);
    quint32 length = 0;
    if (socket.bytesAvailable() < static_cast<qint64>(sizeof length)) {
        return;
    }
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
    socket.flush();
    emit activationRequested(arguments);
}

void BringToFront(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace zarvo
