#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorinAction/Permissions/PermissionManager.hpp"
#include "QuorinAction/Platform/FrontmostApplicationSource.hpp"
#include "QuorinAction/Platform/DesktopServices.hpp"

namespace app {

/// The session's services, opened on first use, which comes after the icon shows. Without its
/// library the tray still runs: no front application, no selection monitor, and the permission
/// reported missing with the reason. Main thread.
class DeferredInput final : public FrontmostApplicationSource {
public:
    /// The input library's services; null when it could not be loaded (logged once).
    DesktopServices* get();
    std::optional<core::RunningApplication> frontmost() override;
    std::shared_ptr<AccessibilityTrust> accessibilityTrust();

    /// Opens the input library "libvelloq-input.so" that lies next to this one. Throws
    /// `core::Error` naming the library when it cannot be loaded.
    static std::unique_ptr<DesktopServices> load();

private:
    bool tried_ = false;
    std::unique_ptr<DesktopServices> input_;
    std::string reason_;
};

}  // namespace app
