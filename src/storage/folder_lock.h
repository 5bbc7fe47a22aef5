// An exclusive lock for the files of one folder that several processes read, change and
// replace. It is held on the folder itself (flock on the folder's descriptor): the files cannot
// carry it, as each save puts a new file in their place, and no lock file is left behind.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace zarvo {

// How long a save waits for another process's save to let go of the lock; each holds it only
// for the moment of its own read, merge and write.
inline constexpr std::chrono::milliseconds kSaveLockWait{2000};

class FolderLock {
public:
    // Locks the folder that holds `file` (the working directory for a bare name), waiting up to
    // `wait` for another process to let go of it. Where the folder cannot be opened or its file
    // system offers no such locks, held() is true all the same: the caller goes on as it would
    // have without the lock (and its write meets the folder's own trouble, if any).
    explicit FolderLock(const std::filesystem::path& file,
                        std::chrono::milliseconds wait = kSaveLockWait);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return m_held; }
    // Why it is not held, in words.
    const std::string& error() const { return m_error; }

private:
    int m_descriptor = -1;
    bool m_held = false;
    std::string m_error;
};

}  // namespace zarvo
