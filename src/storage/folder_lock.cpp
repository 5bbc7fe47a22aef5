#include "storage/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace zarvo {

FolderLock::FolderLock(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    m_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_descriptor < 0) {
        m_held = true;
        return;
    }
    // Each holder keeps the lock only for a moment: a short poll will do.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            m_held = true;  // no locks here (ENOLCK on some network file systems)
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_error = "another process holds the lock of " + folder.string();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_held = true;
}

FolderLock::~FolderLock() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);  // lets go of the lock
    }
}

}  // namespace zarvo
