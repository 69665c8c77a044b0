// Stands in for the application in the script lifetime tests: runs one contained script and
// waits for it, so a test can kill it as a user's kill -9 would.
// Usage: velloq_script_host <folder> <NAME=value> <script>
#include <cstdio>
#include <string>

#include "Core/Extensions/ShellProcessRunner.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <NAME=value> <script>\n", argv[0]);
        return 2;
    }
    const std::string entry = argv[2];
    const auto equals = entry.find('=');
    if (equals == std::string::npos) return 2;
    const auto invocation = core::ShellProcessRunner::Invocation::userScript(
        "/bin/sh", {"-c", argv[3]},
        {{"PATH", "/usr/bin:/bin"}, {"DIR", argv[1]}, {entry.substr(0, equals), entry.substr(equals + 1)}});
    try {
        core::ShellProcessRunner().run(invocation);
    } catch (...) {
        return 1;
    }
    return 0;
}
