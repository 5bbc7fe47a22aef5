// Where the main window was and how large, kept across runs in the user's state folder.
#pragma once

#include <filesystem>
#include <optional>

namespace zarvo {

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;

    bool operator==(const WindowPlace&) const = default;
};

// $XDG_STATE_HOME/zarvo/window.ini (by default ~/.local/state/zarvo/window.ini).
std::filesystem::path DefaultWindowPlaceFile();

// The place kept in `file`: [MainWindow] X, Y, Width, Height and Maximized. Nothing when the file
// or a value is missing, or a size is not positive.
std::optional<WindowPlace> LoadWindowPlace(const std::filesystem::path& file);

// Keeps `place` in `file` (replaced in one step, its folder made where missing), keeping any
// other key the file holds. Returns false when it could not be written.
bool SaveWindowPlace(const std::filesystem::path& file, const WindowPlace& place);

}  // namespace zarvo
