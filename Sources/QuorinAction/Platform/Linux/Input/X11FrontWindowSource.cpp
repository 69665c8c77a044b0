#include "QuorinAction/Platform/Linux/Input/X11FrontWindowSource.hpp"

namespace app {

std::optional<core::RunningApplication> X11FrontWindowSource::frontmost() {
    std::call_once(opened_, [this] { connection_ = X11Connection::open(); });
    if (!connection_ || !identities_) return std::nullopt;
    return identities_->frontmostApplication(*connection_);
}

}  // namespace app
