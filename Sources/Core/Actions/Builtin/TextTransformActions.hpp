#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// The case-transform group: one bar entry that opens a sub-bar of its members, the catalogue's
/// "builtin.transform." actions.
class TransformAction final : public ConfigurableAction, public SubActionProviding {
  public:
    static constexpr const char* actionID = "builtin.transform";

    TransformAction() = default;

    std::string id() const override { return actionID; }
    std::string title() const override;
    ActionIcon icon() const override { return ActionIcon::symbol("textformat"); }
    ActionChrome chrome() const override;
    std::string preferenceIconName() const override { return "textformat"; }
    std::vector<std::string> keywords() const override;
    /// When any of the three case styles is.
    bool isEnabled(const ActionContext& context) const override;
    /// `None`: the members do the work.
    ActionResult perform(const ActionContext& context) const override;
    /// The actions whose id is this id followed by ".", in the given order.
    ActionList subActions(const ActionList& actions) const override;
};

/// Pastes the selection converted to upper, lower or title case in the current locale.
class CaseTransformAction final : public ConfigurableAction {
  public:
    enum class Style { upper, lower, title };
    static constexpr std::array<Style, 3> allStyles = {Style::upper, Style::lower, Style::title};
    /// Longer texts (UTF-8 bytes) are not offered a case change.
    static constexpr std::int64_t maxTextLength = 10485760;

    explicit CaseTransformAction(Style style) : style_(style) {}

    Style style() const { return style_; }
    std::string id() const override;
    std::string title() const override;
    ActionIcon icon() const override;
    ActionChrome chrome() const override;
    std::string preferenceIconName() const override { return "textformat"; }
    std::vector<std::string> keywords() const override;
    /// Text with a letter, at most the maximum text length, that the conversion changes.
    bool isEnabled(const ActionContext& context) const override;
    ActionResult perform(const ActionContext& context) const override;

    /// `localeID` is an ICU locale identifier such as "tr_TR".
    std::string transformed(std::string_view text, const std::string& localeID) const;
    /// In the current (ICU default) locale.
    std::string transformed(std::string_view text) const;

  private:
    Style style_;
};

std::string_view toRaw(CaseTransformAction::Style style);
template <>
std::optional<CaseTransformAction::Style> fromRaw<CaseTransformAction::Style>(std::string_view raw);

/// Shows the selection's word and character counts in a toast that keeps the popup open.
class WordCountAction final : public ConfigurableAction {
  public:
    struct Counts {
        std::size_t words = 0;
        std::size_t characters = 0;  // user-perceived characters, spaces and line breaks included
        bool operator==(const Counts&) const = default;
    };

    WordCountAction() = default;

    std::string id() const override { return "builtin.count"; }
    std::string title() const override;
    ActionIcon icon() const override { return ActionIcon::symbol("number"); }
    std::string preferenceIconName() const override { return "number"; }
    std::vector<std::string> keywords() const override;
    /// More than one word.
    bool isEnabled(const ActionContext& context) const override;
    ActionResult perform(const ActionContext& context) const override;

    /// Words by the current locale's word boundaries (punctuation and spaces are not words).
    static Counts counts(std::string_view text);
};

}  // namespace core
