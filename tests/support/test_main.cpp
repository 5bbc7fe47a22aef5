// Runs the tests inside a QApplication, as the widgets need one.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    // CTest sets the offscreen platform; this default lets the programs also run by hand.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvo"));
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
