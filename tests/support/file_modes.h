// The umask a test runs under, and the permission bits of what it made.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace zarvo::test {

// Sets the process's umask while it lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_saved;
};

// The permission bits of `path` (not followed when it is a link); 07777 when it is missing.
inline mode_t PermissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 07777;
}

// The umasks the tests run under: the usual one and a private one.
inline std::string UmaskName(mode_t mask) {
    return "Umask0" + std::to_string(mask >> 6 & 7) + std::to_string(mask >> 3 & 7) +
           std::to_string(mask & 7);
}

}  // namespace zarvo::test
