#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"

namespace core {

/// Evaluates a selected arithmetic expression; the bar shows the result inline and a click
/// yields it as text. Currency signs, typographic operators and digit grouping are cleaned
/// first; the decimal separator of the user's locale decides an ambiguous "1,234".
class CalculateAction final : public ConfigurableAction {
  public:
    CalculateAction() = default;

    std::string id() const override { return "builtin.calculate"; }
    std::string title() const override;
    ActionIcon icon() const override { return ActionIcon::symbol("equal.circle"); }
    ActionChrome chrome() const override;
    std::string preferenceIconName() const override { return "equal.circle"; }
    /// At most 200 characters, with an operator or parenthesis, that evaluate.
    bool isEnabled(const ActionContext& context) const override;
    /// `Text` of the formatted value; `None` when the text does not evaluate, or when the value
    /// has no printable form (an overflow), so nothing empty is pasted over the selection.
    ActionResult perform(const ActionContext& context) const override;

    /// The formatted result for the inline display, or nothing. Any thread.
    static std::optional<std::string> evaluateSynchronously(std::string_view text);

    /// The text reduced to digits, ".", operators, parentheses and spaces; nothing when other
    /// characters remain or nothing does.
    static std::optional<std::string> sanitize(std::string_view text);
    /// Digit grouping and decimal commas resolved to plain decimal numbers.
    static std::string normalizeSeparators(std::string text, bool localeUsesDecimalComma);
    /// Whole values below 1e15 without decimals, others with up to six; always a point as the
    /// decimal separator. Empty for a value that is not finite.
    static std::string format(double value);
    /// Whether the ICU default locale writes decimals with a comma.
    static bool localeUsesDecimalComma();
};

}  // namespace core
