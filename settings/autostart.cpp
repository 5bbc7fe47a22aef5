#include "settings/autostart.h"

#include "settings/private_file.h"

#include <cstdlib>
#include <system_error>

namespace zarvo {

std::filesystem::path SystemAutostartDirectory() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string first = dirs ? dirs : "";
    first = first.substr(0, first.find(':'));
    if (first.empty()) {
        first = "/etc/xdg";
    }
    return std::filesystem::path(first) / "autostart";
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
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

std::string AutostartEntry(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zarvo 网站监视器\n"
           "Comment=Website monitor\n"
           "Exec=" +
           DesktopExecValue(program) +
           "\n"
           "Icon=zarvo\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool RegisterAutostart(const std::filesystem::path& program) {
    const std::filesystem::path folder = SystemAutostartDirectory();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return false;
    }
    const auto entry = folder / (std::string(kAutostartEntryName) + ".desktop");
    return WritePrivateFileAtomically(entry, AutostartEntry(program), 0644);
}

}  // namespace zarvo
