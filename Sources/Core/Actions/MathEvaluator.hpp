#pragma once

#include <optional>
#include <string_view>

namespace core {

/// Evaluates plain arithmetic: numbers, + - * / % (remainder) ^ and ** (power, grouping from the
/// right), a postfix % (per cent), unary signs and parentheses. Pure; any thread.
namespace MathEvaluator {

/// Nothing when the text does not tokenize, does not parse whole, divides by zero or raises to
/// a power that is not finite. Sums and products may overflow to an infinite value.
std::optional<double> evaluate(std::string_view expression);

}  // namespace MathEvaluator

}  // namespace core
