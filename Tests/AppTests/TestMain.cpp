// Every test process gets its own HOME, XDG folders and temporary folder, so no test touches
// the real home and tests run in parallel without sharing files. Qt objects are made on the
// offscreen platform: no test here needs a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Support/TestEnvironment.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::IsolatedHome home;
    return RUN_ALL_TESTS();
}
