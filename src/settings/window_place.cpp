#include "settings/window_place.h"

#include "settings/config_home.h"
#include "settings/ini_file.h"
#include "settings/private_file.h"

#include <charconv>
#include <string>
#include <system_error>

namespace zarvo {

namespace {

constexpr const char* kSection = "MainWindow";

std::optional<int> IntValue(const IniFile& ini, const char* key) {
    const char* text = ini.GetValue(kSection, key, nullptr);
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string value(text);
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::filesystem::path DefaultWindowPlaceFile() {
    return UserStateHome() / "zarvo" / "window.ini";
}

std::optional<WindowPlace> LoadWindowPlace(const std::filesystem::path& file) {
    IniFile ini;
    if (LoadIniFile(file, ini) != IniLoad::Loaded) {
        return std::nullopt;
    }
    const auto x = IntValue(ini, "X");
    const auto y = IntValue(ini, "Y");
    const auto width = IntValue(ini, "Width");
    const auto height = IntValue(ini, "Height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) {
        return std::nullopt;
    }
    return WindowPlace{.x = *x,
                       .y = *y,
                       .width = *width,
                       .height = *height,
                       .maximized = ini.GetBoolValue(kSection, "Maximized", false)};
}

bool SaveWindowPlace(const std::filesystem::path& file, const WindowPlace& place) {
    IniFile ini;
    LoadIniFile(file, ini);
    ini.SetLongValue(kSection, "X", place.x);
    ini.SetLongValue(kSection, "Y", place.y);
    ini.SetLongValue(kSection, "Width", place.width);
    ini.SetLongValue(kSection, "Height", place.height);
    ini.SetBoolValue(kSection, "Maximized", place.maximized);
    std::string text;
    if (ini.Save(text) < 0) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return WritePrivateFileAtomically(file, text);
}

}  // namespace zarvo
