// Every test process gets its own HOME, XDG folders and temporary folder, so no test touches the
// real home and tests run in parallel without sharing files.
#include <gtest/gtest.h>

#include "Support/TestEnvironment.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::IsolatedHome home;
    return RUN_ALL_TESTS();
}
