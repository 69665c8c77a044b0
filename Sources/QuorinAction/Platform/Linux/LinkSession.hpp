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

    /// The arguments after the program path that name links of the application's scheme.
    static std::vector<std::string> linkArguments(const std::vector<std::string>& arguments);
    static int run(int argc, char** argv, const std::vector<std::string>& links);
};

}  // namespace app
