#pragma once

#include <map>
#include <optional>
#include <string>

#include "Core/Selection/Geometry.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMode.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardPayload.hpp"
#include "QuorinAction/UI/Popup/Model/SearchScope.hpp"

namespace app {

/// The shared observable state of one popup: which surface shows, on which side things open,
/// the card, the paste flag and the inline results. The controller owns one for its whole life
/// and hands the same object to every view it hosts. Data only; the controller decides. Main
/// thread only.
class PopupModeStore final {
public:
    using InlineResults = std::map<std::string, std::string>;

    PopupModeStore() = default;
    PopupModeStore(const PopupModeStore&) = delete;
    PopupModeStore& operator=(const PopupModeStore&) = delete;

    core::Published<PopupMode> mode{PopupMode::actions};
    core::Published<std::optional<SearchScope>> scope{std::nullopt};
    /// The palette's results and the card open above the bar.
    core::Published<bool> searchResultsAbove{false};
    /// A group's sub-bar opens above the bar.
    core::Published<bool> subBarAbove{true};
    core::Published<std::optional<ResultCardPayload>> resultCard{std::nullopt};
    /// The size the card or palette is held at; none lets it size itself.
    core::Published<std::optional<core::Size>> resultCardSize{std::nullopt};
    core::Published<bool> isSurfaceUserSized{false};
    /// Whether the selection's application takes a paste; none when not known.
    core::Published<std::optional<bool>> canPaste{std::nullopt};
    core::Published<bool> isProcessingAI{false};
    core::Published<bool> isCardPinned{false};
    core::Published<bool> isSubBarActive{false};
    core::Published<std::optional<std::string>> activeSubGroupID{std::nullopt};
    /// Action id to the inline result on its button. Never holds an empty text: write it
    /// through `setInlineResult`.
    core::Published<InlineResults> inlineResults{};

    /// Stores a non-empty result for the action; an empty text is absent, so bar, sub-bar,
    /// palette and page layout agree. Answers whether it was stored.
    bool setInlineResult(const std::string& actionID, const std::string& text);
};

}  // namespace app
