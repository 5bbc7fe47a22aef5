// Every message box of the program goes through here, so that tests can answer boxes without a
// human and so that a box still comes up while the main window is hidden.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace zarvo {

class MessageBox {
public:
    // The button that closed the box: QMessageBox::Ok, Yes or No.
    using Answer = QMessageBox::StandardButton;
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Error, Question, Information };

    struct Request {
        QString text;
        QString caption;  // the application's name when given empty
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        bool systemModal = false;  // stays on top of every window
    };

    // Shows the box owned by `owner` and waits for the answer.
    static Answer show(QWidget* owner, Request request);

    // Test seam. A handler, when set, receives every box instead of the screen and returns the
    // answer; it runs where the box would be open.
    using Handler = std::function<Answer(const Request&)>;
    static void setHandler(Handler handler);

private:
    static Answer showOnScreen(QWidget* owner, const Request& request);
    static Handler& handler();
};

}  // namespace zarvo
