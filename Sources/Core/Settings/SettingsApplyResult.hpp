#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

/// How writing a set of settings from JSON went.
struct SettingsApplyResult {
    /// Settings written.
    std::int64_t applied = 0;
    /// Names not written, ascending, each once.
    std::vector<std::string> skipped;

    bool operator==(const SettingsApplyResult&) const = default;
};

}  // namespace core
