/*
 * Prints the version string from core::version() on one line and exits with 0.
 */
#include "Core/System/Version.hpp"

#include <cstdio>

int main() {
    std::printf("Velloq Core %s (the application is not built yet)\n", core::version());
    return 0;
}
