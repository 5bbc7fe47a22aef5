#include "settings/autostart.h"

#include "settings/config_home.h"
#include "settings/private_file.h"

#include <system_error>

namespace zarvo {

std::filesystem::path UserAutostartDirectory() {
    return UserConfigHome() / "autostart";
}

std::filesystem::path AutostartEntryFile() {
    return UserAutostartDirectory() / (std::string(kAutostartEntryName) + ".desktop");
}

std::string DesktopStringValue(std::string_view text) {
    std::string value;
    for (const char c : text) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            case ' ':
                value += value.empty() ? "\\s" : " ";
                break;
            default:
                value += c;
        }
    }
    return value;
}

std::string DesktopExecValue(const std::filesystem::path& program) {
    // Inside a quoted Exec argument, '"', '`', '$' and '\' take a backslash; '%' is doubled
    // because field codes start with it.
    std::string quoted = "\"";
    for (const char c : program.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    // The Exec value is then a string value, whose own escapes apply first when it is read.
    return DesktopStringValue(quoted);
}

std::string AutostartEntry(const std::filesystem::path& program,
                           const std::filesystem::path& workingDirectory) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zarvo 网站监视器\n"
           "Comment=Website monitor\n"
           "Exec=" +
           DesktopExecValue(program) + " " + kMinimizedOption +
           "\n"
           "Path=" +
           DesktopStringValue(workingDirectory.string()) +
           "\n"
           "Icon=zarvo\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool RegisterAutostart(const std::filesystem::path& program,
                       const std::filesystem::path& workingDirectory) {
    const std::filesystem::path folder = UserAutostartDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return false;
    }
    return WritePrivateFileAtomically(AutostartEntryFile(),
                                      AutostartEntry(program, workingDirectory), 0644);
}

bool IsAutostartRegistered() {
    std::error_code error;
    return std::filesystem::exists(AutostartEntryFile(), error);
}

bool UnregisterAutostart() {
    std::error_code error;
    std::filesystem::remove(AutostartEntryFile(), error);
    return !IsAutostartRegistered();
}

}  // namespace zarvo
