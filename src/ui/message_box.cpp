#include "ui/message_box.h"

#include "session/modal_guard.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace zarvo {

MessageBox::Handler& MessageBox::handler() {
    static Handler instance;
    return instance;
}

void MessageBox::setHandler(Handler handler) {
    MessageBox::handler() = std::move(handler);
}

MessageBox::Answer MessageBox::show(QWidget* owner, Request request) {
    if (request.caption.isEmpty()) {
        request.caption = QCoreApplication::applicationName();
    }
    return RunModal([&] {
        if (handler()) {
            return handler()(request);
        }
        return showOnScreen(owner, request);
    });
}

MessageBox::Answer MessageBox::showOnScreen(QWidget* owner, const Request& request) {
    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                                   QMessageBox::Question, QMessageBox::Information};
    const auto buttons = request.buttons == Buttons::YesNo
                             ? QMessageBox::Yes | QMessageBox::No
                             : QMessageBox::StandardButtons(QMessageBox::Ok);
    // A hidden owner would take the box down with it on some window managers; the box then
    // stands alone, centred on the screen.
    QWidget* parent = owner && owner->isVisible() ? owner : nullptr;
    QMessageBox box(kIcons[static_cast<int>(request.icon)], request.caption, request.text, buttons,
                    parent);
    box.setObjectName("zarvoMessageBox");
    // The text holds names and ids from the service; they are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (request.systemModal) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    switch (const auto answer = static_cast<Answer>(box.exec())) {
        case QMessageBox::Yes:
        case QMessageBox::No:
        case QMessageBox::Ok:
            return answer;
        default:
            // Closed without a button (Esc, the window's close button).
            return request.buttons == Buttons::YesNo ? QMessageBox::No : QMessageBox::Ok;
    }
}

}  // namespace zarvo
