#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "Core/System/URL.hpp"
#include "QuorinAction/BuiltinActions/SelectionWordScan.hpp"

namespace app {

/// "Open Link": the first web address in the selection, opened in the browser the text came
/// from when it came from one. Besides what the link detector finds, the local machine and
/// private network addresses with ports and paths. Only the first 2,000 characters are searched.
/// Returns its result for the result handler; thread-safe.
class OpenURLAction final : public core::ConfigurableAction {
public:
    static constexpr std::size_t maximumScannedCharacters = SelectionWordScan::linkCharacters;

    /// `words` is shared with the path action; a scan of its own when null.
    explicit OpenURLAction(std::shared_ptr<SelectionWordScan> words = nullptr)
        : words_(words ? std::move(words) : std::make_shared<SelectionWordScan>()) {}

    std::string id() const override { return "builtin.openurl"; }
    std::string title() const override;
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("link"); }
    bool isEnabled(const core::ActionContext& context) const override;
    /// `openURLInApp` for a browser source, else `openURL`; a `failure` (code 1) without a link.
    core::ActionResult perform(const core::ActionContext& context) const override;

    /// The URL to open for a text, or none.
    static std::optional<core::URL> extractFirstURL(std::string_view text);
    /// The same, with the words of `text` already found.
    static std::optional<core::URL> extractFirstURL(std::string_view text, const SelectionWordScan::Words& words);
    /// Removes the sentence punctuation after a link and closing brackets it did not open.
    static std::string cleanURLString(std::string text);

private:
    std::shared_ptr<SelectionWordScan> words_;
};

}  // namespace app
