#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

#include "Core/Selection/RunningApplication.hpp"
#include "Core/Selection/SelectionContext.hpp"

namespace gleaner {

/// A running application: Core's type, so the monitor, the hotkeys and the tray pass one value
/// across the library boundary.
using RunningApplication = core::RunningApplication;

/// An application's identity. Core's type is used as it stands, so the application passes it
/// across the library boundary without conversion.
using AppIdentity = core::AppIdentity;

/// The identity of a running application; no application gives both fields empty.
AppIdentity makeAppIdentity(const std::optional<RunningApplication>& app);

}  // namespace gleaner

template <>
struct std::hash<core::AppIdentity> {
    std::size_t operator()(const core::AppIdentity& identity) const noexcept {
        const std::hash<std::optional<std::string>> h;
        const std::size_t a = h(identity.bundleIdentifier);
        return a ^ (h(identity.localizedName) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};
