#pragma once

#include "Core/System/URL.hpp"

namespace app {

/// Hands a URL to the program the user chose for it. Throws `core::Error` in the user's words
/// (what could not be opened and why) when no program took it; the failure is logged too.
/// May block for a moment: call it off the main thread.
class URLOpening {
public:
    virtual ~URLOpening() = default;
    virtual void open(const core::URL& url) = 0;
};

}  // namespace app
