#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "QuorinAction/Platform/FrontmostApplicationSource.hpp"
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowAnswers.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

/// The active window's application as the window identities name it, with its process and the
/// window. Opens its X connection on the first question, not at start; any thread. The answer
/// for each active window is kept on that connection while it sees no change to the window, so
/// a question costs one round trip.
class X11FrontWindowSource final : public FrontmostApplicationSource {
public:
    explicit X11FrontWindowSource(std::shared_ptr<WindowIdentityResolver> identities)
        : identities_(std::move(identities)) {}
    X11FrontWindowSource(const X11FrontWindowSource&) = delete;
    X11FrontWindowSource& operator=(const X11FrontWindowSource&) = delete;

    std::optional<core::RunningApplication> frontmost() override;

private:
    std::shared_ptr<WindowIdentityResolver> identities_;
    std::once_flag opened_;
    std::unique_ptr<X11Connection> connection_;
    X11WindowAnswers answers_;  // under the connection's lock
};

}  // namespace app
