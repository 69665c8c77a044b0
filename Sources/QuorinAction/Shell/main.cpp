// The launcher. A lone --version or --help is answered here, before any library is loaded, so
// those two cost what a program that only prints costs. A lone --dump-settings goes to the
// settings dump's module (velloq_dump_settings), which holds the code the dump runs and loads
// neither our other libraries nor Qt. A start without arguments goes to the tray's module
// (velloq_main over the whole application, linked into one module). Everything else goes to the
// application library (velloq_main), which parses the command line before any GUI object exists
// and loads Qt only for the tray application. The libraries sit in the installed tree's private folder
// ("<prefix>/lib/velloq" beside "<prefix>/bin") or, in a build folder, beside the executable.
//
// Only the C library and the loader are used here: no Core, no ICU, no Qt, and no compiled
// part of the C++ library, so starting this file loads nothing else.
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <stdlib.h>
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

// Writes "<folder of the executable>/<relative><libraryName>" into `path`; false when it does not fit.
bool besideExecutable(char (&path)[PATH_MAX], std::string_view relative, const char* libraryName) {
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        std::fprintf(stderr, "velloq: cannot find its own folder: %s\n",
                     std::strerror(length < 0 ? errno : ENAMETOOLONG));
        return false;
    }
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    const size_t nameSize = std::strlen(libraryName) + 1;
    if (!slash || static_cast<size_t>(slash + 1 - path) + relative.size() + nameSize > sizeof path) {
        std::fprintf(stderr, "velloq: cannot find its own folder: %s\n", std::strerror(ENAMETOOLONG));
        return false;
    }
    std::memcpy(slash + 1, relative.data(), relative.size());
    std::memcpy(slash + 1 + relative.size(), libraryName, nameSize);
    return true;
}

// Loads `libraryName` with the loader's `mode` and runs its entry point: from the installed
// tree's private folder when it is there (by its real path, so the library knows its folder),
// else from the executable's own folder.
int runLibrary(const char* libraryName, const char* entryName, int mode, int argc, char** argv) {
    char path[PATH_MAX];
    if (!besideExecutable(path, VELLOQ_PRIVATE_LIBRARY_DIR "/", libraryName)) return 1;
    char installed[PATH_MAX];
    if (::realpath(path, installed)) {
        std::memcpy(path, installed, sizeof path);
    } else if (!besideExecutable(path, "", libraryName)) {
        return 1;
    }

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
#if defined(__GLIBC__)
    // One heap for every thread. By default each worker that allocates beside another gets a heap
    // of its own, whose free pages at the top stay resident for good (megabytes once the
    // dictionaries are read on workers); our threads rarely allocate at the same moment.
    ::mallopt(M_ARENA_MAX, 1);
#endif
    // The dump's own module answers a lone --dump-settings exactly as the application would,
    // without the launch steps (log folder, log file) that would write into the user's folders.
    // The module binds its own imports at load (it is linked -z now); lazily, the C++ library
    // binds only the functions of its own that the dump calls, as in any program linking it,
    // rather than all of them.
    if (argc == 2 && std::string_view(argv[1]) == "--dump-settings") {
        return runLibrary("libvelloq-dump.so", "velloq_dump_settings", RTLD_LAZY, argc, argv);
    }
    // A start without arguments (the desktop's autostart) is the tray's: its own module holds
    // the whole application, so the loader binds only the system's symbols. Arguments go to the
    // command line's library, which loads Qt only when they start the application.
    // Lazily, as for the dump: the module still binds all of its own imports at load (-z now),
    // while the system libraries it brings that are not linked -z now themselves (the C++
    // library and Xlib among them) bind a function at its first call, as in any program linking
    // them, rather than all of their functions before the icon shows.
    if (argc == 1) return runLibrary("libvelloq-tray.so", "velloq_main", RTLD_LAZY, argc, argv);
    return runLibrary("libvelloq-app.so", "velloq_main", RTLD_NOW, argc, argv);
}
