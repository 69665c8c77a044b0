#pragma once

#include "Core/System/URL.hpp"

namespace app {

/// Hands a URL to the program the user chose for it. Fire and forget: failures are logged by
/// the implementation, never reported.
class URLOpening {
public:
    virtual ~URLOpening() = default;
    virtual void open(const core::URL& url) = 0;
};

}  // namespace app
