// The "please wait" window shown while the first documents are fetched.
#pragma once

#include <QWidget>

namespace zarvo {

// Shown, centred on the screen and above every other window, as soon as it is constructed; the
// event loop paints it while the start's transfer runs. It goes away with the object.
class LoadingSplash : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSplash(QWidget* owner);
};

}  // namespace zarvo
