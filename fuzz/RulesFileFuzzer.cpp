// The rules file is hand-editable and read at every start.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Core/Rules/RuleEngineConfig.hpp"
#include "Core/System/Json.hpp"

// Takes the input through JSON parsing, config decoding and re-encoding. Text that fails to parse
// ends early, a core::Error from the later steps is accepted, and any other exception escapes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = core::json::parse(text);
    if (!value) return 0;
    try {
        auto config = core::ruleEngineConfigFromJson(*value);
        (void)core::json::dump(core::toJson(config));
    } catch (const core::Error&) {
    }
    return 0;
}
