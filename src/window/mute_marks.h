// How a muted task looks in the tree: its image with a small mute mark, and its tooltip.
#pragma once

#include "monitor/task_list.h"
#include "settings/mute_list.h"

#include <QIcon>
#include <QPalette>
#include <QString>

namespace zarvo {

// The tree's image `image` with the mute mark drawn over its lower right corner, in the colours
// of `palette`.
QIcon MutedIcon(TaskImage image, const QPalette& palette);

// "已静音至 11:35" (local time) or "已静音，恢复后自动取消".
QString MuteToolTip(const MuteList::Mute& mute);

}  // namespace zarvo
