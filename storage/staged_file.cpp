/*
 * Replaces a file in one step: the new contents go to a temporary file in the target's folder, are
 * flushed to disk, and only then take the target's name by a rename. A caller constructs the
 * object, writes in as many pieces as it likes and ends with commit; without a successful commit
 * the target keeps its old contents and the temporary is deleted, at the latest by the destructor.
 * Temporaries a killed process left behind are found by their name prefix and swept from a folder.
 */
#include "storage/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace zarvo {

namespace {

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    // A bare name such as "r.csv" has an empty parent path, which open cannot open, so the working
    // folder is named as ".".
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

std::size_t RemoveStagingLeftovers(const std::filesystem::path& folder) {
    std::error_code error;
    std::size_t removed = 0;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Kept apart from the loop's own error code, so a file that cannot be removed is merely
        // not counted and the sweep goes on.
        std::error_code ignored;
        if (IsStagingFileName(entry->path().filename().string()) &&
            entry->is_regular_file(ignored) && std::filesystem::remove(entry->path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

StagedFile::StagedFile(const std::filesystem::path& target, mode_t mode) : m_target(target) {
    std::string pattern =
        (FolderOf(target) / (std::string(kStagingPrefix) + target.filename().string() + "." +
                             std::string(kStagingRandomChars, 'X')))
            .string();
    m_descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);  // created with mode 0600
    if (m_descriptor < 0) {
        m_error = ErrorText(errno);
        return;
    }
    // Set only once the file exists, so discard never unlinks a name that was not created here.
    m_temporary = pattern;
    if (mode != 0600 && ::fchmod(m_descriptor, mode) != 0) {
        fail();
    }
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
    const int descriptor = m_descriptor;
    // Given up before the close, so that fail, after a failed close, does not close a number that
    // may already belong to another file.
    m_descriptor = -1;
    if (::close(descriptor) != 0) {
        return fail();
    }
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        return fail();
    }
    m_committed = true;
    FlushFolder(FolderOf(m_target));
    return true;
}

// Records the failure of the step that just failed and drops the temporary.
bool StagedFile::fail() {
    // Read first, because the close and unlink in discard can overwrite errno.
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
