#pragma once

#include <filesystem>
#include <optional>

#include "QuorinAction/Platform/URLOpening.hpp"

namespace app {

/// Opens URLs with xdg-open, the desktop's own choice of handler. The URL is one argument of
/// its own (never a shell word); the child inherits the environment and no descriptor, and is
/// reaped on a thread of its own.
class XdgURLOpener final : public URLOpening {
public:
    /// No program means "xdg-open" found on PATH when opening.
    explicit XdgURLOpener(std::optional<std::filesystem::path> program = std::nullopt);

    void open(const core::URL& url) override;

private:
    std::optional<std::filesystem::path> program_;
};

}  // namespace app
