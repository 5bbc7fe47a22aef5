// The tray icon's picture for a monitoring state.
#pragma once

#include "monitor/monitoring_state.h"

#include <QIcon>

namespace zarvo {

// The sizes tray hosts ask for, and twice the common ones for a screen at scale 2.
inline constexpr int kTrayIconSizes[] = {16, 22, 24, 32, 48, 64};

// `appIcon` as it is (Normal), with a red badge holding `failingCount` (Failing), or greyed
// (Grey), or greyed with an amber exclamation mark (Lost), drawn for every tray size.
QIcon DrawTrayIcon(const QIcon& appIcon, TrayLook look, int failingCount);

}  // namespace zarvo
