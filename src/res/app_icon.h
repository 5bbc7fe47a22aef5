// The application icon, drawn from its one scalable source.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace zarvo::res {

// The scalable source of the application icon, built into the program.
inline constexpr const char* kAppIconResource = ":/icons/zarvo.svg";

// The SVG `svgFile` drawn into a transparent `size` x `size` image; a null image when the file
// cannot be read as SVG.
QImage RenderSvgIcon(const QString& svgFile, int size);

// The tree's images by TaskImage (failed, task, account), drawn from their scalable sources at
// 1, 1.5, 2 and 3 times their 16 pixels, so that they are sharp at any scale.
inline constexpr const char* kTreeImageResources[] = {
    ":/icons/failed-132.svg", ":/icons/task-133.svg", ":/icons/account-134.svg"};
QIcon TreeIcon(int taskImage);

// The application icon: its source drawn at every size of kAppIconSizes, so that every size is
// sharp and no image-format plugin is needed to show it.
QIcon AppIcon();

}  // namespace zarvo::res
