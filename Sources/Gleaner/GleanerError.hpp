#pragma once

#include <string>

#include "Core/System/Error.hpp"

namespace gleaner {

/// The failures of a replacement, as `core::Error`s of the domain "GleanerError".
namespace GleanerError {

inline constexpr const char* domain = "GleanerError";
enum Code : std::int64_t { replacementFailedCode = 1, targetApplicationUnavailableCode = 2 };

inline core::Error replacementFailed(const std::string& message) {
    return core::Error(domain, replacementFailedCode, "Failed to replace selection: " + message);
}

inline core::Error targetApplicationUnavailable() {
    return core::Error(domain, targetApplicationUnavailableCode, "Target application is unavailable or not running.");
}

}  // namespace GleanerError
}  // namespace gleaner
