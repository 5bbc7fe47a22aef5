#include "window/mute_marks.h"

#include "monitor/monitoring_state.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace zarvo {

namespace {

constexpr std::array kIconFiles{":/icons/failed-132.png", ":/icons/task-133.png",
                                ":/icons/account-134.png"};

// A loudspeaker struck through, on a light disc, in the lower right corner of `image`.
void PaintMuteMark(QImage& image) {
    const double size = image.width();
    const double mark = size * 0.625;
    const QRectF disc(size - mark, size - mark, mark, mark);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), size / 16));
    painter.setBrush(QColor(0xF4, 0xF4, 0xF4));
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
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawPath(speaker);

    painter.setPen(
        QPen(QColor(0xD3, 0x2F, 0x2F), std::max(1.0, 1.2 * unit), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(origin + QPointF(1.5 * unit, 1.5 * unit),
                     origin + QPointF(8.5 * unit, 8.5 * unit));
}

QIcon DrawMutedIcon(const char* file) {
    const QIcon base{QString::fromUtf8(file)};
    QIcon icon;
    for (const int size : {16, 32}) {
        QImage image = base.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.size() != QSize(size, size)) {
            image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        PaintMuteMark(image);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace

QIcon MutedIcon(TaskImage image) {
    static const std::array<QIcon, 3> icons{
        DrawMutedIcon(kIconFiles[0]), DrawMutedIcon(kIconFiles[1]), DrawMutedIcon(kIconFiles[2])};
    return icons[image];
}

QString MuteToolTip(const MuteList::Mute& mute) {
    if (mute.untilRecovery()) {
        return QCoreApplication::translate("MuteMarks", "已静音，恢复后自动取消");
    }
    return QCoreApplication::translate("MuteMarks", "已静音至 %1")
        .arg(QString::fromStdString(LocalClockText(*mute.until)));
}

}  // namespace zarvo
