// A folder of the program's own files below the working directory (a further account's
// accounts/<name>), made where it is missing. Each folder on the way must be a real folder, not
// a symbolic link, and this user's own, as the one-instance guard checks its folder: else another
// local user, or a link left there, would have the program write and delete files elsewhere. The
// folder is held open, and its files are reached through that descriptor, so that a link put in
// its place afterwards leads nowhere.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo {

// Why a folder was refused.
enum class FolderProblem {
    None,
    SymbolicLink,  // a symbolic link stands where a folder is wanted
    NotAFolder,    // a file of another kind stands there
    OtherOwner,    // it belongs to another user
    System,        // it could not be made or opened: the system's words in whyNot()
};

class CheckedFolder {
public:
    CheckedFolder() = default;
    // Makes what is missing of `folder` (modes 0700) and checks it: a relative path below the
    // working directory folder by folder, an absolute one its last folder.
    explicit CheckedFolder(const std::filesystem::path& folder);
    ~CheckedFolder();
    CheckedFolder(CheckedFolder&& other) noexcept;
    CheckedFolder& operator=(CheckedFolder&& other) noexcept;
    CheckedFolder(const CheckedFolder&) = delete;
    CheckedFolder& operator=(const CheckedFolder&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    FolderProblem problem() const { return m_problem; }
    // What was refused and why, in English for standard error, e.g.
    // "accounts/alice-…: it is a symbolic link".
    const std::string& whyNot() const { return m_whyNot; }
    // The system's words for a System problem; empty otherwise.
    const std::string& systemError() const { return m_systemError; }
    // The path by which files in the folder are reached: "/proc/self/fd/<descriptor>", which the
    // kernel resolves to the folder held open whatever its name now leads to. Where /proc is not
    // there, the checked path itself. Empty while not open.
    const std::filesystem::path& path() const { return m_path; }

private:
    void refuse(FolderProblem problem, const std::filesystem::path& at, std::string why);

    int m_descriptor = -1;
    FolderProblem m_problem = FolderProblem::None;
    std::string m_whyNot;
    std::string m_systemError;
    std::filesystem::path m_path;
};

}  // namespace zarvo
