#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/ActionContext.hpp"
#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteIndexCache.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteKeyPress.hpp"
#include "QuorinAction/UI/Popup/Model/PalettePromptRow.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteRowMeasure.hpp"
#include "QuorinAction/UI/Popup/Model/PopupSearchCallbacks.hpp"
#include "QuorinAction/UI/Popup/Model/SearchHoverTarget.hpp"

namespace app {

class PopupModeStore;

/// The search palette's state and behaviour: the query and its ranked results, prompt rows
/// after them, the selected row, keys, hover and running the selected row. Drawing belongs to
/// the view, which reads this model and calls it. Main thread.
class PopupSearchModel final {
public:
    struct Inputs {
        core::ActionList catalog;
        core::ActionContext context;
        std::optional<SearchScope> scope;
        PaletteIndexBuilder::UsageRecency usageRecency;
        PaletteIndexBuilder::Aliases aliases;
        bool aiEnabled = false;
    };

    /// Rows count action rows first, then prompt rows.
    struct Row {
        const core::ActionSearchIndex* entry = nullptr;  // an action row
        const PalettePromptRow* prompt = nullptr;        // a prompt row
    };

    /// Takes the cache's index when unscoped and its key matches, else builds one.
    PopupSearchModel(Inputs inputs, const core::ActionPresenting& presenter, const PopupModeStore& store,
                     const PalettePromptSource& prompts, PaletteRowMeasure& measure, PopupSearchCallbacks callbacks,
                     const PaletteIndexCache* cache);

    /// Called after every change a view shows.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    const std::string& query() const { return query_; }
    /// New results, prompt rows and width; the first row selected.
    void setQuery(const std::string& query);
    const std::optional<SearchScope>& scope() const { return inputs_.scope; }
    /// Rebuilds the index without the cache when the scope's group changes.
    void setScope(std::optional<SearchScope> scope);

    int resultCount() const { return static_cast<int>(results_.size()); }
    int rowCount() const { return resultCount() + static_cast<int>(promptRows_.size()); }
    Row row(int index) const;
    const std::vector<PalettePromptRow>& promptRows() const { return promptRows_; }
    const PaletteIndexBuilder::Index& index() const { return *index_; }
    bool usedCachedIndex() const { return usedCache_; }
    double naturalRowWidth() const { return naturalRowWidth_; }
    core::Size cardSize() const;

    int selectedIndex() const { return selectedIndex_; }
    /// A prompt row or an AI action is selected.
    bool isSelectedAI() const;
    /// The row a keyboard move asked to be scrolled into view, once; prompt rows never are.
    std::optional<int> takeScrollRequest();

    bool isCommandPressed() const { return isCommandPressed_; }
    void setCommandPressed(bool pressed);

    /// The key table. Answers whether the key was taken; an untaken key edits the field.
    bool handleKey(const PaletteKeyPress& press);
    void runSelected(bool replace);
    /// Runs row 1 to 9 with replace false; false when it does not exist.
    bool runRow(int row);
    void moveSelection(int step);
    /// A click on a row: selects it and runs it.
    void clickRow(int index, bool shift);
    /// Leaves the scope when one is set, else the palette.
    void exitSearch();

    // Hover
    const std::map<SearchHoverTarget, core::Rect>& hoverFrames() const { return hoverFrames_; }
    /// The frames the targets reported, replacing the earlier set; a later report of one target
    /// replaces an earlier one. Call `updateHoveredTarget` after it.
    void setHoverFrames(const std::vector<std::pair<SearchHoverTarget, core::Rect>>& reports);
    std::optional<SearchHoverTarget> hoveredTarget() const { return hoveredTarget_; }
    /// The shared pointer location moved (none: it left). Selects a hovered row, never scrolls.
    void updateHoveredTarget(std::optional<core::Point> location);
    /// A target's own enter and leave, used only without global pointer tracking.
    void useLocalHoverFallback(const SearchHoverTarget& target, bool isHovering, bool usesGlobalMouseMonitoring);

private:
    void rebuildIndex(bool mayUseCache);
    void recompute();
    void runAction(const core::ActionPtr& action, bool replace);
    void perform(const core::ActionPtr& action, PopupSearchCallbacks::ClickIntent intent) const;
    void changed();

    Inputs inputs_;
    const core::ActionPresenting& presenter_;
    const PopupModeStore& store_;
    const PalettePromptSource& prompts_;
    PaletteRowMeasure& measure_;
    PopupSearchCallbacks callbacks_;
    const PaletteIndexCache* cache_;
    std::function<void()> onChange_;

    PaletteIndexCache::SharedIndex index_;
    bool usedCache_ = false;
    std::string query_;
    std::vector<std::size_t> results_;
    std::vector<double> titleWidths_;  // per index entry, measured on first use; negative: not yet
    std::vector<PalettePromptRow> promptRows_;
    double naturalRowWidth_ = 0;
    int selectedIndex_ = 0;
    std::optional<int> scrollRequest_;
    bool isCommandPressed_ = false;
    std::map<SearchHoverTarget, core::Rect> hoverFrames_;
    std::optional<SearchHoverTarget> hoveredTarget_;
};

}  // namespace app
