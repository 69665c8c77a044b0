// Feeds arbitrary bytes to the visibility-expression parser and evaluator. Every input must come
// back as a value or an error, without a crash, unbounded recursion or unbounded allocation.
// Input: the expression, optionally followed by a NUL byte and the selected text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "Core/Extensions/Manifest/ValidateExpression.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const auto source = input.substr(0, split);
    const auto selection =
        split == std::string_view::npos ? std::string_view("Hello, world 42") : input.substr(split + 1);

    const auto result = core::ValidateExpression::parse(source);
    if (!result.ok()) {
        if (result.error().description().empty()) __builtin_trap();
        return 0;
    }
    const auto copy = result.value();
    if (!(copy == result.value())) __builtin_trap();

    core::ActionContext context;
    context.selection.text = std::string(selection);
    context.selection.sourceApp.bundleIdentifier = "org.example.Editor";
    const auto plain = copy.evaluate(context);
    if (!plain.ok() && plain.error().description().empty()) __builtin_trap();
    // Whatever parses is shallow enough to evaluate.
    using TooDeep = core::ValidateExpression::EvalError::TooDeep;
    if (!plain.ok() && std::holds_alternative<TooDeep>(plain.error().kind)) __builtin_trap();

    const auto trimmedEnd = selection.size() > 2 ? selection.size() - 1 : selection.size();
    const core::ActionMatchInfo match{std::string(selection),
                                      std::string(selection.substr(0, trimmedEnd)),
                                      {std::string(selection.substr(0, 1)), ""},
                                      "org.example.Editor"};
    const auto matched = copy.evaluate(context, match);
    if (!matched.ok() && matched.error().description().empty()) __builtin_trap();
    return 0;
}
