#include "storage/staged_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace zarvo {

namespace {

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Flushes a folder's entries (a new or renamed name) to disk. Some file systems cannot flush a
// folder; the file itself is on disk by then, so that is no failure.
void FlushFolder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

}  // namespace

bool IsStagingFileName(std::string_view fileName) {
    return fileName.starts_with(kStagingPrefix);
}

namespace {

// A staging file still being written is locked by its writer (see StagedFile): only one whose
// lock can be had is left over from a run that ended.
bool RemoveIfLeftOver(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat info {};
    const bool leftOver = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                          ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    const bool removed = leftOver && ::unlink(file.c_str()) == 0;
    ::close(descriptor);
    return removed;
}

}  // namespace

std::size_t RemoveStagingLeftovers(const std::filesystem::path& folder) {
    std::error_code error;
    std::size_t removed = 0;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (IsStagingFileName(entry->path().filename().string()) &&
            RemoveIfLeftOver(entry->path())) {
            ++removed;
        }
    }
    return removed;
}

namespace {

// Six characters for a staging name, as mkstemp would pick them.
std::string RandomChars() {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kStagingRandomChars] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy to be had: the clock's nanoseconds still make a collision unlikely, and
        // O_EXCL rules one out.
        auto seed =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(seed);
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string chars;
    for (const unsigned char byte : bytes) {
        chars += kAlphabet[byte % kAlphabet.size()];
    }
    return chars;
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& target, mode_t mode) : m_target(target) {
    const std::filesystem::path prefix =
        FolderOf(target) / (std::string(kStagingPrefix) + target.filename().string() + ".");
    // Created as open(2) creates any file, so that the mode is what the umask leaves of `mode`.
    for (int attempt = 0; attempt < 100 && m_descriptor < 0; ++attempt) {
        std::filesystem::path candidate = prefix;
        candidate += RandomChars();
        m_descriptor =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_descriptor >= 0) {
            m_temporary = std::move(candidate);
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (m_descriptor < 0) {
        m_error = ErrorText(errno);
        return;
    }
    // Held until the temporary is renamed or removed: another process's RemoveStagingLeftovers
    // leaves a locked one alone. Where the file system has no locks, there is none to hold.
    ::flock(m_descriptor, LOCK_EX | LOCK_NB);
}

StagedFile::~StagedFile() {
    if (!m_committed) {
        discard();
    }
}

bool StagedFile::write(std::string_view data) {
    if (!isOpen()) {
        return false;
    }
    while (!data.empty()) {
        const ssize_t written = ::write(m_descriptor, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail();
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool StagedFile::commit() {
    if (!isOpen()) {
        return false;
    }
    if (::fsync(m_descriptor) != 0) {
        return fail();
    }
    // Renamed while still open, so that it stays locked until it has its name.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        return fail();
    }
    m_committed = true;
    ::close(m_descriptor);  // flushed already: a late error of close has nothing left to lose
    m_descriptor = -1;
    FlushFolder(FolderOf(m_target));
    return true;
}

// Records the failure of the step that just failed and drops the temporary.
bool StagedFile::fail() {
    m_error = ErrorText(errno);
    discard();
    return false;
}

void StagedFile::discard() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

}  // namespace zarvo
