/*
 * Renders the application icon once for each entry of kTrayIconSizes and gathers the pictures into
 * one QIcon. Each picture is first brought to 32-bit ARGB and to its size, because the painting
 * steps derive their geometry from the image width. The look then decides what is greyed or
 * painted over; Lost greys before it paints, or the amber mark would turn grey too.
 */
#include "desktop/tray_icon.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace zarvo {

namespace {

QImage Greyed(QImage image) {
    // The QRgb cast below needs 32-bit pixels; this format is also not premultiplied, so grey can
    // be computed without regard to alpha, which is kept.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return image;
}

// A red disc in the lower right corner with the count in white, as large as still reads.
void PaintBadge(QImage& image, int failingCount) {
    const QString text = QString::fromStdString(FailingBadgeText(failingCount));
    const int size = image.width();
    const int height = std::max(9, size * 5 / 8);
    // Each further character widens the badge by a third of its height, up to the full icon: at
    // size 16 the height is 10, and one, two or three characters give 10, 13 or 16.
    const int width = std::min(size, height + (static_cast<int>(text.size()) - 1) * height / 3);
    const QRectF badge(size - width, size - height, width, height);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD3, 0x2F, 0x2F));
    painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(6, height * 3 / 4));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

// An amber disc with an exclamation mark in the lower right corner: the service is out of reach.
void PaintLostMark(QImage& image) {
    const double size = image.width();
    const double mark = std::max(9.0, size * 5 / 8);
    const QRectF disc(size - mark, size - mark, mark, mark);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x5D, 0x40, 0x37), std::max(1.0, size / 32)));
    painter.setBrush(QColor(0xFF, 0xB3, 0x00));
    // The half-pixel inset keeps a one-pixel outline, used up to size 32, inside the image.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x21, 0x21, 0x21));
    // In tenths of the disc, the bar spans 2 to 6 and the dot 6.65 to 8.55.
    const double unit = mark / 10;
    const QPointF centre = disc.center();
    painter.drawRoundedRect(
        QRectF(centre.x() - 0.8 * unit, disc.top() + 2 * unit, 1.6 * unit, 4 * unit), 0.6 * unit,
        0.6 * unit);
    painter.drawEllipse(QPointF(centre.x(), disc.top() + 7.6 * unit), 0.95 * unit, 0.95 * unit);
}

}  // namespace

QIcon DrawTrayIcon(const QIcon& appIcon, TrayLook look, int failingCount) {
    QIcon icon;
    for (const int size : kTrayIconSizes) {
        QImage image = appIcon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.size() != QSize(size, size)) {
            image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        if (look == TrayLook::Grey) {
            image = Greyed(std::move(image));
        } else if (look == TrayLook::Lost) {
            image = Greyed(std::move(image));
            PaintLostMark(image);
        } else if (look == TrayLook::Failing) {
            PaintBadge(image, failingCount);
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace zarvo
