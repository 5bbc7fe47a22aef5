#include "app/loading_splash.h"

#include "app/dialog_builder.h"
#include "res/dialog_templates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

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
    paintNow();
}

// Lets the window system map the window and deliver its first expose, without handing any
// click to the program, then paints synchronously. Timer ticks that come in meanwhile are held
// back by the running handler.
void LoadingSplash::paintNow() {
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    } while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500);
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace zarvo
