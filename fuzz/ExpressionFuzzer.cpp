// Feeds arbitrary bytes to the visibility-expression parser. Every input must come back as a
// tree or an error, without a crash, unbounded recursion or unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Core/Extensions/Manifest/ValidateExpression.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const auto result = core::ValidateExpression::parse(source);
    if (result.ok()) {
        const auto copy = result.value();
        if (!(copy == result.value())) __builtin_trap();
    } else if (result.error().description().empty()) {
        __builtin_trap();
    }
    return 0;
}
