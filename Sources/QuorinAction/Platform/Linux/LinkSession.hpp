#pragma once

#include <string>
#include <vector>

namespace app {

/// Carries out the "quorinaction:" links a process was started with (the desktop entry passes
/// the link as an argument), one after another, with the Qt confirmation alert, xdg-open for
/// replies and the session-bus broadcast. Needs a display; creates the Qt application itself.
/// Answers the process's exit status.
struct LinkSession {
    LinkSession() = delete;

    static int run(int argc, char** argv, const std::vector<std::string>& links);
};

}  // namespace app

/// The entry point the executable looks up after loading this library: carries out the links
/// among the arguments.
extern "C" __attribute__((visibility("default"))) int velloq_run_links(int argc, char** argv);
