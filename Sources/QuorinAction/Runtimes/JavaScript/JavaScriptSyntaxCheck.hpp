#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

/// Why a script does not parse: the engine's message and, when it names one, the 1-based line
/// of the script where it stopped.
struct JavaScriptSyntaxIssue {
    std::string message;
    std::optional<int> line;

    bool operator==(const JavaScriptSyntaxIssue&) const = default;
};

/// Whether a script parses as the body of a function, told without running any of it. The
/// script is handed to the engine as a function body (`JSObjectMakeFunction`), never pasted into
/// a wrapper text: a body such as "}{ evil()" cannot close the function early and run at the top
/// level, and the function made is never called. The context is a fresh one of its own, with no
/// host objects and the script host's time limit as a second guard. Blocking; any thread.
struct JavaScriptSyntaxCheck {
    JavaScriptSyntaxCheck() = delete;

    /// The seconds the context may run at most (it should run nothing).
    static constexpr double timeLimit = 5;

    /// None when the script parses, or when the engine cannot be had (the check is then
    /// skipped: it only informs).
    static std::optional<JavaScriptSyntaxIssue> check(std::string_view script);
};

}  // namespace app
