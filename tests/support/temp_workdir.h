// A fresh temporary working directory for one test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::test {

// Creates a new directory and makes it the process's working directory; on destruction goes
// back to the previous one and removes the directory with everything in it.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

// Whole content of a file, or empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// Replaces the file with `content`; throws when it cannot be written.
void WriteFile(const std::filesystem::path& file, std::string_view content);
// Names of everything in `folder`, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);
// The lines of `text`, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace zarvo::test
