// Replacing small files in one step.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string_view>

namespace zarvo {

// Writes `content` to a temporary file beside `file`, flushes it to disk, renames it over `file`
// and flushes the folder (storage/staged_file.h), so readers see either the old or the new file,
// never a half-written one. The new file gets `mode` (owner read and write only by default).
// Returns false, leaving `file` as it was, when any step fails.
bool WritePrivateFileAtomically(const std::filesystem::path& file, std::string_view content,
                                mode_t mode = 0600);

}  // namespace zarvo
