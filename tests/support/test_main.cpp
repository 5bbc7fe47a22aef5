// Runs the tests inside the fixture's QApplication, as the widgets need one.
#include "tests/support/fixture_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // CTest sets the offscreen platform; the fixture's default lets the programs also run by
    // hand.
    const zarvo::test::FixtureApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
