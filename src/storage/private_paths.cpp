/*
 * Makes a chain of folders from the outermost missing one inwards, and narrows the mode of a path
 * that is already there; both follow symbolic links.
 */
#include "storage/private_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zarvo {

bool CreatePrivateFolders(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    if (folder.empty()) {
        return true;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    // The root is its own parent, so the comparison ends the recursion there.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !CreatePrivateFolders(folder.parent_path(), error)) {
        return false;
    }
    // Another process may make it meanwhile: that is as good.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    return true;
}

bool KeepToOwner(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        return true;
    }
    // Only the owner's bits survive: 0644 becomes 0600, and 0750 becomes 0700.
    return ::chmod(path.c_str(), info.st_mode & S_IRWXU) == 0;
}

}  // namespace zarvo
