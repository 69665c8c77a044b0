#include "QuorinAction/Selection/HandOffEcho.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "Gleaner/GleanerLogging.hpp"

namespace app {

bool HandOffEcho::isOn(const char* value) { return value && std::strcmp(value, "1") == 0; }

bool HandOffEcho::isEnabled() {
    static const bool enabled = isOn(std::getenv(environmentVariable));
    return enabled;
}

std::string HandOffEcho::line(const Record& record) {
    const nlohmann::json object{{"app", record.app},
                                {"strategy", record.strategy},
                                {"bytes", record.bytes},
                                {"ms", record.milliseconds},
                                {"text", record.text}};
    // Invalid UTF-8 from an application is replaced rather than thrown on: this is a probe.
    return std::string(prefix) + object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void HandOffEcho::write(const Record& record) {
    if (!isEnabled()) return;
    const auto text = line(record) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void HandOffEcho::traceLibraryWhenEnabled() {
    if (!isEnabled()) return;
    gleaner::GleanerLogging::setLogger([](const std::string& message) {
        // Milliseconds on the steady clock, so that a run can tell which step took the time.
        const auto now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch());
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.1f ", now.count());
        const auto text = "velloq-trace " + std::string(stamp) + message + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    });
}

}  // namespace app
