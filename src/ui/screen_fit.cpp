#include "ui/screen_fit.h"

#include "settings/window_place.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace zarvo {

namespace {

// Room for the window manager's frame, which a window not yet shown cannot tell.
QMargins FrameAllowance(const QWidget& window) {
    const int border = 4;
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {border, title + border, border, border};
}

class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget& window, std::filesystem::path file)
        : QObject(&window), m_window(window), m_file(std::move(file)) {
        m_settle.setSingleShot(true);
        m_settle.setInterval(500);
        connect(&m_settle, &QTimer::timeout, this, [this] { save(); });
        window.installEventFilter(this);
    }

    void restore() {
        const std::optional<WindowPlace> place = LoadWindowPlace(m_file);
        if (!place) {
            return;
        }
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens()) {
            areas.append(screen->availableGeometry());
        }
        if (QGuiApplication::primaryScreen()) {
            areas.prepend(QGuiApplication::primaryScreen()->availableGeometry());
        }
        const QMargins frame = FrameAllowance(m_window);
        const QRect fitted = FitWithinScreens(
            QRect(QPoint(place->x, place->y), QSize(place->width, place->height).grownBy(frame)),
            areas,
            m_window.minimumSize() +
                QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
        m_window.resize(fitted.size().shrunkBy(frame));
        m_window.move(fitted.topLeft());
        if (place->maximized) {
            m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::WindowStateChange:
                    if (m_window.isVisible()) {
                        m_settle.start();
                    }
                    break;
                case QEvent::Hide:
                    save();
                    break;
                default:
                    break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void save() {
        m_settle.stop();
        if (m_window.isMinimized() || !m_window.testAttribute(Qt::WA_WState_Created)) {
            return;
        }
        const bool maximized = m_window.isMaximized() || m_window.isFullScreen();
        const QRect normal = maximized ? m_window.normalGeometry() : m_window.geometry();
        if (!normal.isValid()) {
            return;
        }
        const QPoint position = maximized ? normal.topLeft() : m_window.pos();
        const WindowPlace place{.x = position.x(),
                                .y = position.y(),
                                .width = normal.width(),
                                .height = normal.height(),
                                .maximized = maximized};
        if (place != m_saved) {
            SaveWindowPlace(m_file, place);
            m_saved = place;
        }
    }

    QWidget& m_window;
    std::filesystem::path m_file;
    QTimer m_settle;
    WindowPlace m_saved;
};

}  // namespace

QRect FitWithin(QRect wanted, const QRect& area, QSize minimum) {
    wanted.setWidth(std::max(std::min(wanted.width(), area.width()), minimum.width()));
    wanted.setHeight(std::max(std::min(wanted.height(), area.height()), minimum.height()));
    wanted.moveLeft(
        std::max(area.left(), std::min(wanted.left(), area.right() - wanted.width() + 1)));
    wanted.moveTop(
        std::max(area.top(), std::min(wanted.top(), area.bottom() - wanted.height() + 1)));
    return wanted;
}

QRect FitWithinScreens(const QRect& wanted, const QList<QRect>& areas, QSize minimum) {
    if (areas.isEmpty()) {
        return wanted;
    }
    QRect best = areas.first();
    long long bestShared = 0;
    for (const QRect& area : areas) {
        const QRect shared = area.intersected(wanted);
        const long long size = static_cast<long long>(shared.width()) * shared.height();
        if (!shared.isEmpty() && size > bestShared) {
            best = area;
            bestShared = size;
        }
    }
    return FitWithin(wanted, best, minimum);
}

QRect AvailableAreaOf(const QWidget* anchor) {
    const QScreen* screen = anchor ? anchor->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

void PlaceNewWindow(QWidget& window, const QWidget* anchor) {
    const QRect area = AvailableAreaOf(anchor ? anchor->window() : nullptr);
    if (area.isEmpty()) {
        return;
    }
    if (!window.testAttribute(Qt::WA_Resized)) {
        window.adjustSize();  // the size its layout asks for, which a show would give it
    }
    const QMargins frame = FrameAllowance(window);
    QRect wanted(QPoint(), window.size().grownBy(frame));
    const QWidget* centre = anchor ? anchor->window() : nullptr;
    wanted.moveCenter(centre && centre->isVisible() ? centre->frameGeometry().center()
                                                    : area.center());
    const QRect fitted = FitWithin(wanted, area, window.minimumSize().grownBy(frame));
    window.resize(fitted.size().shrunkBy(frame));
    window.move(fitted.topLeft());
}

void RememberPlace(QWidget& window, const std::filesystem::path& file) {
    if (file.empty()) {
        return;
    }
    auto* keeper = new PlaceKeeper(window, file);
    keeper->restore();
}

}  // namespace zarvo
