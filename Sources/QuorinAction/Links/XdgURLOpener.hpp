#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "QuorinAction/Platform/URLOpening.hpp"

namespace app {

/// Opens URLs with xdg-open, the desktop's own choice of handler. The URL is one argument of
/// its own (never a shell word); the child inherits the environment and no descriptor. Blocks
/// until xdg-open answers or `handOffWait` passes; a child still running then is reaped on a
/// thread of its own.
class XdgURLOpener final : public URLOpening, public std::enable_shared_from_this<XdgURLOpener> {
public:
    /// No program means "xdg-open" found on PATH when opening.
    explicit XdgURLOpener(std::optional<std::filesystem::path> program = std::nullopt,
                          std::chrono::milliseconds handOffWait = std::chrono::seconds(3));

    /// Throws `OpenFailure::error` when xdg-open is missing, cannot start or refuses.
    void open(const core::URL& url) override;
    /// `open` on a worker of its own, for the main thread: a failure is only logged.
    void openInBackground(const core::URL& url);

private:
    std::optional<std::filesystem::path> program_;
    std::chrono::milliseconds handOffWait_;
};

}  // namespace app
