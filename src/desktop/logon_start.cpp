/*
 * Passes the running executable's path and the current directory to RegisterAutostart; if that
 * directory cannot be read, it returns false without registering anything.
 */
#include "desktop/logon_start.h"

#include "settings/autostart.h"

#include <QCoreApplication>

#include <filesystem>
#include <system_error>

namespace zarvo {

bool RegisterAtLogon() {
    std::error_code error;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
    return !error && RegisterAutostart(QCoreApplication::applicationFilePath().toStdString(),
                                       workingDirectory);
}

}  // namespace zarvo
