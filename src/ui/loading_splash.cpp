#include "ui/loading_splash.h"

#include "res/dialog_templates.h"
#include "ui/dialog_builder.h"

#include <QGuiApplication>
#include <QScreen>

namespace zarvo {

LoadingSplash::LoadingSplash(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("loadingSplash"));
    // The splash only informs: it must not take the keyboard from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    BuildDialog(*this, res::LoadingSplashTemplate());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);
    show();
}

}  // namespace zarvo
