// The stress tests get their own HOME, XDG folders and temporary folder, as every test program.
#include <gtest/gtest.h>

#include "Support/TestEnvironment.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::IsolatedHome home;
    return RUN_ALL_TESTS();
}
