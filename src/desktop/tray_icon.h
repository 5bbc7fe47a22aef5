// The tray icon's picture for a monitoring state.
#pragma once

#include "monitor/monitoring_state.h"

#include <QIcon>

namespace zarvo {

// The sizes tray hosts ask for.
inline constexpr int kTrayIconSizes[] = {16, 22, 32, 48};

// `appIcon` as it is (Normal), with a red badge holding `failingCount` (Failing), or greyed
// (Grey), drawn for every tray size.
QIcon DrawTrayIcon(const QIcon& appIcon, TrayLook look, int failingCount);

}  // namespace zarvo
