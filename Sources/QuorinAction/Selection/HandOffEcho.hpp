#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace app {

/// Prints each hand-off with the text handed on, one JSON line on standard error, for the
/// compatibility run that drives real applications and compares what they selected with what
/// reached the bar. Off unless `VELLOQ_ECHO_HANDOFF=1` is in the environment at start: the text is
/// never written anywhere otherwise (the log record carries only its length).
class HandOffEcho final {
public:
    struct Record {
        std::string app;
        std::string strategy;
        std::size_t bytes = 0;
        std::int64_t milliseconds = 0;
        std::string text;
    };

    static constexpr const char* environmentVariable = "VELLOQ_ECHO_HANDOFF";
    static constexpr const char* prefix = "velloq-handoff ";

    /// Whether this process echoes; read once.
    static bool isEnabled();
    /// Whether an environment value turns the echo on: exactly "1".
    static bool isOn(const char* value);
    /// The line written for a record, without its newline: the prefix, then compact JSON.
    static std::string line(const Record& record);
    /// Writes the record's line when enabled; nothing otherwise.
    static void write(const Record& record);
    /// When enabled, also sends the selection library's decisions (which strategy ran, why one
    /// was refused) to standard error, each stamped with the steady clock in milliseconds, so
    /// that the run can explain a miss and time each step; nothing otherwise.
    static void traceLibraryWhenEnabled();
};

}  // namespace app
