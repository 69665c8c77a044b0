#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gleaner {

/// The library's one path for diagnostic messages. Without a hook a message goes to the
/// journal (subsystem "com.gleaner", category "retrieval", debug priority, in clear); with a
/// hook it goes to the hook alone.
class GleanerLogging {
public:
    /// Called on the logging thread, possibly on several threads at once.
    using Hook = std::function<void(const std::string&)>;

    GleanerLogging() = delete;

    static constexpr const char* subsystem = "com.gleaner";
    static constexpr const char* category = "retrieval";

    /// Writes one message; any thread. The hook is copied under the lock and called outside it.
    static void log(const std::string& message);

    /// The installed hook; empty when none.
    static Hook logger();
    /// Installs a hook; an empty function removes it.
    static void setLogger(Hook hook);

    /// The journal fields one message is written with.
    static std::vector<std::string> journalFields(const std::string& message);
};

}  // namespace gleaner
