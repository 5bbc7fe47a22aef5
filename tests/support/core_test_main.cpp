// Runs the tests of rooms without widgets inside a QCoreApplication: their objects need an event
// loop, and no QApplication is there to let a widget creep in.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zarvo"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
