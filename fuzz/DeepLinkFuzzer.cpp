// Deep links arrive from any application that opens a URL of our scheme.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Core/Integration/VelloqDeepLink.hpp"
#include "Core/System/URL.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = core::URL::parse(text)) {
        (void)core::VelloqDeepLink::parse(*url);
        (void)core::VelloqDeepLink::errorAndCancelTargets(*url);
        (void)url->queryItems();
        (void)url->host();
        (void)url->port();
    }
    (void)core::VelloqDeepLink::sanitizedCallback(std::string(text));
    return 0;
}
