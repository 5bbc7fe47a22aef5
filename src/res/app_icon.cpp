/*
 * Rasterises SVG sources into square images and gathers several sizes of one source into an icon.
 */
#include "res/app_icon.h"

#include "res/build_info.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace zarvo::res {

QImage RenderSvgIcon(const QString& svgFile, int size) {
    QSvgRenderer renderer(svgFile);
    if (!renderer.isValid()) {
        return {};
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this, stray colours would show where the drawing
    // leaves gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The drawing fills the whole square, so a source that is not square is stretched.
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

QIcon TreeIcon(int taskImage) {
    // Indexes the array directly, so `taskImage` must be 0, 1 or 2.
    const QString source = QString::fromUtf8(kTreeImageResources[taskImage]);
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        icon.addPixmap(QPixmap::fromImage(RenderSvgIcon(source, size)));
    }
    return icon;
}

QIcon AppIcon() {
    const QString source = QString::fromUtf8(kAppIconResource);
    QIcon icon;
    for (const int size : kAppIconSizes) {
        icon.addPixmap(QPixmap::fromImage(RenderSvgIcon(source, size)));
    }
    return icon;
}

}  // namespace zarvo::res
