// Helpers shared by the fuzz targets: a scratch file for readers that take a file name, and a
// check that aborts with a message, so that libFuzzer keeps the input as a reproducer.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace zarvo::fuzz {

// Aborts with `what` when `condition` fails; libFuzzer then saves the input as a crash file.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A folder of its own under $TMPDIR (or /tmp), removed when the process ends normally.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarvo-fuzz-XXXXXX";
        Check(::mkdtemp(pattern.data()) != nullptr, "cannot create a scratch folder");
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The scratch folder of this process, made on first use.
inline const ScratchFolder& Scratch() {
    static const ScratchFolder folder;
    return folder;
}

// Replaces the file `name` in the scratch folder with `bytes` and returns its path.
inline std::filesystem::path WriteScratchFile(const char* name, std::string_view bytes) {
    const std::filesystem::path file = Scratch().path() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    Check(out.good(), "cannot write the scratch file");
    return file;
}

inline std::string_view BytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace zarvo::fuzz
