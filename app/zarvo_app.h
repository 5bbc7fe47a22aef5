// The application object: runs the main window until the user confirms the exit.
#pragma once

#include <QApplication>

namespace zarvo {

class CZarvoApp : public QApplication {
    Q_OBJECT
public:
    CZarvoApp(int& argc, char** argv);
    // Shows the main window and runs until the exit is confirmed; returns the exit code.
    int InitInstance();
};

}  // namespace zarvo
