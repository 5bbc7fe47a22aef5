// Windows placed within the available area of a screen: the main window's remembered place,
// and the windows that open beside it.
#pragma once

#include <QList>
#include <QRect>

#include <filesystem>

class QWidget;

namespace zarvo {

// `wanted` moved, and shrunk where it is larger (but never below `minimum`), to lie within
// `area`.
QRect FitWithin(QRect wanted, const QRect& area, QSize minimum = {});

// `wanted` within the available area of the screen it lies on most (or, on none, the first of
// `areas`, the primary screen's).
QRect FitWithinScreens(const QRect& wanted, const QList<QRect>& areas, QSize minimum = {});

// The available area (without panels) of the screen `anchor` is on; the primary screen's
// without an anchor.
QRect AvailableAreaOf(const QWidget* anchor);

// A window about to open for the first time: no larger than the available area of `anchor`'s
// screen, centred over `anchor`, and within that area.
void PlaceNewWindow(QWidget& window, const QWidget* anchor);

// Restores `window`'s size and position from `file`, within the available screen area, and keeps
// them there as they change (after a move or resize has settled, and when it hides). Nothing
// is restored or kept with an empty `file`.
void RememberPlace(QWidget& window, const std::filesystem::path& file);

}  // namespace zarvo
