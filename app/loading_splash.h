// The "please wait" window shown while the first documents are fetched.
#pragma once

#include <QWidget>

namespace zarvo {

// Shown, centred on the screen and above every other window, as soon as it is constructed, and
// painted before the constructor returns, so that the blocking work that follows has it on the
// screen. close() hides it; it goes away for good when the object is destroyed.
class LoadingSplash : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSplash(QWidget* owner);
    void close() { hide(); }

private:
    void paintNow();
};

}  // namespace zarvo
