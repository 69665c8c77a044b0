// The launcher. A lone --version or --help is answered here, before any library is loaded, so
// those two cost what a program that only prints costs. A lone --dump-settings goes to the
// settings dump's module next to the executable (velloq_dump_settings), which holds the code
// the dump runs and loads neither our other libraries nor Qt. Everything else goes to the
// application library next to the executable (velloq_main), which parses the command line
// before any GUI object exists and loads Qt only for the tray application.
//
// Only the C library and the loader are used here: no Core, no ICU, no Qt, and no compiled
// part of the C++ library, so starting this file loads nothing else.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "QuorinAction/Logging/CommandLineText.hpp"

namespace {

void writeOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The answers of the full parser for the same lone flag; combined with anything else, the flag
// goes to the library, which also runs the launch steps (log folder, log file) first.
bool answerLoneFlag(int argc, char** argv) {
    if (argc != 2) return false;
    const std::string_view flag = argv[1];
    if (flag == "--version" || flag == "-v") {
        app::commandlinetext::writeVersion(VELLOQ_APP_VERSION, VELLOQ_APP_BUILD, writeOut);
    } else if (flag == "--help" || flag == "-h") {
        writeOut(app::commandlinetext::usage);
    } else {
        return false;
    }
    writeOut("\n");
    return true;
}

// Loads `libraryName` from the executable's folder with the loader's `mode` and runs its entry
// point.
int runLibrary(const char* libraryName, const char* entryName, int mode, int argc, char** argv) {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        std::fprintf(stderr, "velloq: cannot find its own folder: %s\n",
                     std::strerror(length < 0 ? errno : ENAMETOOLONG));
        return 1;
    }
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    const size_t nameSize = std::strlen(libraryName) + 1;
    if (!slash || static_cast<size_t>(slash + 1 - path) + nameSize > sizeof path) {
        std::fprintf(stderr, "velloq: cannot find its own folder: %s\n", std::strerror(ENAMETOOLONG));
        return 1;
    }
    std::memcpy(slash + 1, libraryName, nameSize);

    void* handle = ::dlopen(path, mode | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "velloq: cannot load %s: %s\n", path, ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, entryName));
    if (!entry) {
        std::fprintf(stderr, "velloq: %s has no entry point\n", path);
        return 1;
    }
    return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (answerLoneFlag(argc, argv)) return 0;
    // The dump's own module answers a lone --dump-settings exactly as the application would,
    // without the launch steps (log folder, log file) that would write into the user's folders.
    // The module binds its own imports at load (it is linked -z now); lazily, the C++ library
    // binds only the functions of its own that the dump calls, as in any program linking it,
    // rather than all of them.
    if (argc == 2 && std::string_view(argv[1]) == "--dump-settings") {
        return runLibrary("libvelloq-dump.so", "velloq_dump_settings", RTLD_LAZY, argc, argv);
    }
    return runLibrary("libvelloq-app.so", "velloq_main", RTLD_NOW, argc, argv);
}
