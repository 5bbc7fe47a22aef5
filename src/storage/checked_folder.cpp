#include "storage/checked_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace zarvo {

namespace {

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

// A descriptor closed on destruction, unless it is the working directory's AT_FDCWD.
class Descriptor {
public:
    explicit Descriptor(int fd = AT_FDCWD) : m_fd(fd) {}
    ~Descriptor() { reset(AT_FDCWD); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, AT_FDCWD); }
    void reset(int fd) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

}  // namespace

CheckedFolder::CheckedFolder(const std::filesystem::path& given) {
    const std::filesystem::path normal = given.lexically_normal();
    if (normal.empty() || !normal.has_filename()) {
        refuse(FolderProblem::System, given, "not a folder");
        m_systemError = ErrorText(EINVAL);
        return;
    }
    Descriptor folder;
    std::filesystem::path reached;
    // An absolute path: the folders above the last are the user's choice, taken as they are.
    const std::filesystem::path relative = normal.is_absolute() ? normal.filename() : normal;
    if (normal.is_absolute()) {
        const int base = ::open(normal.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (base < 0) {
            m_systemError = ErrorText(errno);
            refuse(FolderProblem::System, normal.parent_path(), m_systemError);
            return;
        }
        folder.reset(base);
        reached = normal.parent_path();
    }
    for (const std::filesystem::path& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "..") {
            refuse(FolderProblem::System, given, "not a folder below the working directory");
            m_systemError = ErrorText(EINVAL);
            return;
        }
        reached /= part;
        if (::mkdirat(folder.get(), name.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            m_systemError = ErrorText(errno);
            refuse(FolderProblem::System, reached, m_systemError);
            return;
        }
        const int next =
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat entry {};
            if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(entry.st_mode)) {
                refuse(FolderProblem::SymbolicLink, reached, "it is a symbolic link");
            } else if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                       !S_ISDIR(entry.st_mode)) {
                refuse(FolderProblem::NotAFolder, reached, "it is not a folder");
            } else {
                m_systemError = ErrorText(error);
                refuse(FolderProblem::System, reached, m_systemError);
            }
            return;
        }
        folder.reset(next);
        struct stat status {};
        if (::fstat(folder.get(), &status) != 0) {
            m_systemError = ErrorText(errno);
            refuse(FolderProblem::System, reached, m_systemError);
            return;
        }
        if (status.st_uid != ::geteuid()) {
            refuse(FolderProblem::OtherOwner, reached,
                   "it belongs to another user (uid " + std::to_string(status.st_uid) + ")");
            return;
        }
    }
    m_descriptor = folder.release();
    // The kernel's own link to the open folder, where /proc is there to give it.
    const std::filesystem::path through = "/proc/self/fd/" + std::to_string(m_descriptor);
    struct stat held {};
    struct stat seen {};
    const bool reachable = ::fstat(m_descriptor, &held) == 0 &&
                           ::stat(through.c_str(), &seen) == 0 && held.st_dev == seen.st_dev &&
                           held.st_ino == seen.st_ino;
    m_path = reachable ? through : normal;
}

CheckedFolder::~CheckedFolder() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

CheckedFolder::CheckedFolder(CheckedFolder&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_problem(std::exchange(other.m_problem, FolderProblem::None)),
      m_whyNot(std::move(other.m_whyNot)),
      m_systemError(std::move(other.m_systemError)),
      m_path(std::move(other.m_path)) {}

CheckedFolder& CheckedFolder::operator=(CheckedFolder&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_problem = std::exchange(other.m_problem, FolderProblem::None);
        m_whyNot = std::move(other.m_whyNot);
        m_systemError = std::move(other.m_systemError);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void CheckedFolder::refuse(FolderProblem problem, const std::filesystem::path& at,
                           std::string why) {
    m_problem = problem;
    m_whyNot = at.string() + ": " + std::move(why);
}

}  // namespace zarvo
