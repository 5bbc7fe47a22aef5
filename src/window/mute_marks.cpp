#include "window/mute_marks.h"

#include "monitor/monitoring_state.h"
#include "res/app_icon.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <array>

namespace zarvo {

namespace {

// A loudspeaker struck through, on a disc of the palette's window colour, in the lower right
// corner of `image`.
void PaintMuteMark(QImage& image, const QPalette& palette) {
    const double size = image.width();
    const double mark = size * 0.625;
    const QRectF disc(size - mark, size - mark, mark, mark);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::Mid), size / 16));
    painter.setBrush(palette.color(QPalette::Window));
    painter.drawEllipse(disc.adjusted(size / 32, size / 32, -size / 32, -size / 32));

    const double unit = mark / 10;
    const QPointF origin = disc.topLeft();
    QPainterPath speaker;
    speaker.moveTo(origin + QPointF(2 * unit, 4 * unit));
    speaker.lineTo(origin + QPointF(4 * unit, 4 * unit));
    speaker.lineTo(origin + QPointF(6.5 * unit, 2 * unit));
    speaker.lineTo(origin + QPointF(6.5 * unit, 8 * unit));
    speaker.lineTo(origin + QPointF(4 * unit, 6 * unit));
    speaker.lineTo(origin + QPointF(2 * unit, 6 * unit));
    speaker.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::WindowText));
    painter.drawPath(speaker);

    painter.setPen(
        QPen(ErrorTextColor(palette), std::max(1.0, 1.2 * unit), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(origin + QPointF(1.5 * unit, 1.5 * unit),
                     origin + QPointF(8.5 * unit, 8.5 * unit));
}

QIcon DrawMutedIcon(TaskImage taskImage, const QPalette& palette) {
    const QIcon base = res::TreeIcon(taskImage);
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QImage image = base.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.size() != QSize(size, size)) {
            image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        PaintMuteMark(image, palette);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace

QIcon MutedIcon(TaskImage image, const QPalette& palette) {
    // Drawn once for a light palette and once for a dark one, with the first palette of each.
    const auto draw = [&palette] {
        return std::array<QIcon, 3>{DrawMutedIcon(kImageFailed, palette),
                                    DrawMutedIcon(kImageTask, palette),
                                    DrawMutedIcon(kImageAccount, palette)};
    };
    if (IsDarkPalette(palette)) {
        static const std::array<QIcon, 3> dark = draw();
        return dark[image];
    }
    static const std::array<QIcon, 3> light = draw();
    return light[image];
}

QString MuteToolTip(const MuteList::Mute& mute) {
    if (mute.untilRecovery()) {
        return QCoreApplication::translate("MuteMarks", "已静音，恢复后自动取消");
    }
    return QCoreApplication::translate("MuteMarks", "已静音至 %1")
        .arg(QString::fromStdString(LocalClockText(*mute.until)));
}

}  // namespace zarvo
