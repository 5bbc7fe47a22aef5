// A file's new content written beside it under a temporary name, flushed to disk and renamed
// over it, so readers see the old or the new file, never a half-written one, and a crash or a
// power cut does not leave an empty file in its place.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zarvo {

// Every staging temporary is named this prefix, the target's file name, a dot and six random
// characters, e.g. ".zarvo-staged-list.zv.Ab12Cd": recognisable as Zarvo's own.
inline constexpr std::string_view kStagingPrefix = ".zarvo-staged-";
inline constexpr std::size_t kStagingRandomChars = 6;  // what mkstemp fills in

// The longest file name (in bytes) that can be written through a staging temporary: the
// temporary's name must fit in a folder entry (NAME_MAX, 255 bytes).
inline constexpr std::size_t kLongestStagedFileName =
    NAME_MAX - kStagingPrefix.size() - 1 - kStagingRandomChars;

// Whether `fileName` (a name without folder) is named like a staging temporary.
bool IsStagingFileName(std::string_view fileName);

// Removes the staging temporaries in `folder` that a run ended before they were renamed or
// removed; nothing else. One that another process is still writing (its StagedFile holds a
// lock on it) stays. Returns how many were removed.
std::size_t RemoveStagingLeftovers(const std::filesystem::path& folder);

class StagedFile {
public:
    // Creates the temporary beside `target` with `mode` less the umask, as any new file is made:
    // 0600 for a private file, 0666 for a document that follows the user's umask. When it cannot
    // be created, isOpen() is false and error() says why.
    explicit StagedFile(const std::filesystem::path& target, mode_t mode = 0600);
    // Removes the temporary unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    // Why the last step failed, in words (the system's text for the error); empty while none did.
    const std::string& error() const { return m_error; }
    const std::filesystem::path& temporaryPath() const { return m_temporary; }

    // Appends `data`; false, with error(), when not all of it could be written.
    bool write(std::string_view data);
    // Flushes the content to disk, renames it over the target and flushes the folder, so the
    // new name is on disk too. False, with error(), when the target could not be replaced; it is
    // then as it was and the temporary is gone.
    bool commit();

private:
    bool fail();
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int m_descriptor = -1;
    std::string m_error;
    bool m_committed = false;
};

}  // namespace zarvo
