/*
 * Ranks a query against an index of actions and runs the row picked by key, click or digit. A new
 * query or scope group passes through `recompute`, which refreshes results, prompt rows and width
 * together and selects the first row. `results_` holds positions in `index_`, so neither may
 * change without the other. Keys, clicks and hover share one `selectedIndex_`, which `runSelected`
 * reads; what it starts leaves through the callbacks.
 */
#include "QuorinAction/UI/Popup/Model/PopupSearchModel.hpp"

#include <algorithm>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Log.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"

namespace app {

using ClickIntent = PopupSearchCallbacks::ClickIntent;

PopupSearchModel::PopupSearchModel(Inputs inputs, const core::ActionPresenting& presenter, const PopupModeStore& store,
                                   const PalettePromptSource& prompts, PaletteRowMeasure& measure,
                                   PopupSearchCallbacks callbacks, const PaletteIndexCache* cache)
    : inputs_(std::move(inputs)),
      presenter_(presenter),
      store_(store),
      prompts_(prompts),
      measure_(measure),
      callbacks_(std::move(callbacks)),
      cache_(cache) {
    rebuildIndex(true);
}

void PopupSearchModel::rebuildIndex(bool mayUseCache) {
    usedCache_ = false;
    index_ = nullptr;
    if (mayUseCache && !inputs_.scope && cache_) {
        index_ = cache_->lookup(inputs_.catalog, inputs_.usageRecency);
        usedCache_ = index_ != nullptr;
    }
    if (!index_) {
        index_ = std::make_shared<const PaletteIndexBuilder::Index>(PaletteIndexBuilder::buildIndex(
            inputs_.catalog, inputs_.scope, inputs_.usageRecency, presenter_, inputs_.aliases));
    }
    // Widths are stored by index position, so a new index makes the old ones meaningless; -1 has a
    // title measured when it first appears in the results.
    titleWidths_.assign(index_->size(), -1);
    recompute();
}

void PopupSearchModel::recompute() {
    // Ranking comes first because the prompt rows depend on whether any action matched.
    results_ = core::ActionSearch::rank(query_, *index_);
    promptRows_ = prompts_.rows(query_, inputs_.aiEnabled, !results_.empty());
    // Widths by index entry: a keystroke reads them instead of looking titles up again.
    naturalRowWidth_ = measure_.naturalRowWidth(results_.size(), [this](std::size_t row) {
        // With `results_` {4, 0}, row 0 reads and fills width 4, which stays valid for later
        // queries until the index is rebuilt.
        auto& width = titleWidths_[results_[row]];
        if (width < 0) width = measure_.titleWidth((*index_)[results_[row]].title);
        return width;
    });
    selectedIndex_ = 0;
    scrollRequest_.reset();
}

void PopupSearchModel::changed() {
    if (onChange_) onChange_();
}

void PopupSearchModel::setQuery(const std::string& query) {
    // Returning early keeps the selected row; `recompute` would move it back to the first.
    if (query == query_) return;
    query_ = query;
    recompute();
    changed();
}

void PopupSearchModel::setScope(std::optional<SearchScope> scope) {
    const auto parentID = [](const std::optional<SearchScope>& s) {
        return s && s->parent ? std::optional<std::string>(s->parent->id()) : std::nullopt;
    };
    // A missing scope and a scope without a parent both yield no ID, so `has_value` tells them
    // apart. The new scope is stored even when judged the same, but index and selection then stay.
    const bool same = parentID(scope) == parentID(inputs_.scope) && scope.has_value() == inputs_.scope.has_value();
    inputs_.scope = std::move(scope);
    if (same) return;
    rebuildIndex(false);
    changed();
}

// With 3 results and 2 prompt rows, index 3 gives the first prompt row and index 5 an empty `Row`.
// The pointers reach into `index_` and `promptRows_`, so do not keep them across a recompute or
// rebuild.
PopupSearchModel::Row PopupSearchModel::row(int index) const {
    if (index < 0) return {};
    if (index < resultCount()) return {&(*index_)[results_[static_cast<std::size_t>(index)]], nullptr};
    const auto d = static_cast<std::size_t>(index - resultCount());
    if (d < promptRows_.size()) return {nullptr, &promptRows_[d]};
    return {};
}

core::Size PopupSearchModel::cardSize() const { return PaletteRows::cardSize(naturalRowWidth_, rowCount()); }

bool PopupSearchModel::isSelectedAI() const {
    if (selectedIndex_ >= resultCount()) return true;
    const auto current = row(selectedIndex_);
    return current.entry && current.entry->action && core::ActionIdentity::isAIPreset(*current.entry->action);
}

std::optional<int> PopupSearchModel::takeScrollRequest() {
    auto request = scrollRequest_;
    scrollRequest_.reset();
    return request;
}

void PopupSearchModel::setCommandPressed(bool pressed) {
    if (pressed == isCommandPressed_) return;
    isCommandPressed_ = pressed;
    changed();
}

bool PopupSearchModel::handleKey(const PaletteKeyPress& press) {
    using Key = PaletteKeyPress::Key;
    if (const auto digit = PaletteRows::commandDigitRow(press)) {
        // Taken even when no such row exists, so the digit never reaches the field.
        core::Log::presentation().info("Palette row {} asked for by its key", core::pub(*digit));
        runRow(*digit);
        return true;
    }
    switch (press.key) {
        case Key::escape:
            exitSearch();
            return true;
        case Key::enter:
            core::Log::presentation().info("Palette row {} asked for by Return", core::pub(selectedIndex_ + 1));
            runSelected(press.shift);
            return true;
        case Key::up:
            moveSelection(-1);
            return true;
        case Key::down:
            moveSelection(1);
            return true;
        case Key::other:
            return false;
    }
    return false;
}

void PopupSearchModel::moveSelection(int step) {
    const int count = rowCount();
    if (count == 0) return;
    // The selection stops at either end instead of wrapping. An empty list has returned already,
    // since `std::clamp` needs an upper bound not below 0.
    const int next = std::clamp(selectedIndex_ + step, 0, count - 1);
    if (next == selectedIndex_) return;
    selectedIndex_ = next;
    // Only keyboard moves scroll, and only to action rows.
    if (next < resultCount()) scrollRequest_ = next;
    changed();
}

bool PopupSearchModel::runRow(int row) {
    // Rows are numbered from 1 here and from 0 in `selectedIndex_`: row 3 needs at least 3 rows
    // and selects index 2.
    if (row < 1 || row > 9 || row - 1 >= rowCount()) return false;
    if (selectedIndex_ != row - 1) {
        selectedIndex_ = row - 1;
        changed();
    }
    runSelected(false);
    return true;
}

void PopupSearchModel::clickRow(int index, bool shift) {
    if (index < 0 || index >= rowCount()) return;
    core::Log::presentation().info("Palette row {} asked for by a click", core::pub(index + 1));
    if (selectedIndex_ != index) {
        selectedIndex_ = index;
        changed();
    }
    runSelected(shift);
}

// Leaving a scope only asks the owner: `inputs_.scope` stays until `setScope` is called. In a
// scope `onExit` is not tried, even when `onExitScope` is absent.
void PopupSearchModel::exitSearch() {
    if (inputs_.scope) {
        if (callbacks_.onExitScope) callbacks_.onExitScope();
    } else if (callbacks_.onExit) {
        callbacks_.onExit();
    }
}

void PopupSearchModel::runSelected(bool replace) {
    const int index = selectedIndex_;
    if (index < 0) return;
    if (index < resultCount()) {
        runAction(row(index).entry->action, replace);
        return;
    }
    // Past the last row there is no prompt, so running an empty list does nothing.
    const auto* prompt = row(index).prompt;
    if (!prompt) return;
    const auto instruction = prompts_.instruction(query_);
    switch (prompt->kind) {
        case PalettePromptRow::Kind::apply:
            if (callbacks_.onRunAIPrompt) callbacks_.onRunAIPrompt(instruction, replace, true);
            break;
        case PalettePromptRow::Kind::ask:
            if (callbacks_.onRunAIPrompt) callbacks_.onRunAIPrompt(instruction, replace, false);
            break;
        case PalettePromptRow::Kind::save:
            if (callbacks_.onSaveAIPrompt) callbacks_.onSaveAIPrompt(instruction, replace);
            break;
    }
}

void PopupSearchModel::runAction(const core::ActionPtr& action, bool replace) {
    if (!action) return;
    const ClickIntent intent =
        replace ? ClickIntent::secondary : (callbacks_.onClickIntent ? callbacks_.onClickIntent() : ClickIntent::primary);
    const auto chrome = action->chrome();
    // AI presets and loading actions return before `onWillPerformAction` and `onActionPerformed`,
    // so this method calls those two only on the ordinary path below. A loading action without its
    // callback takes that path as well.
    if (core::ActionIdentity::isAIPreset(chrome)) {
        if (callbacks_.onRunAI) callbacks_.onRunAI(action->id());
        return;
    }
    if (chrome.showsLoading() && callbacks_.onRunLoadingAction) {
        callbacks_.onRunLoadingAction(action, intent);
        return;
    }
    if (callbacks_.onWillPerformAction) callbacks_.onWillPerformAction(action, intent);
    if (callbacks_.onActionPerformed) callbacks_.onActionPerformed(action->id());
    // An inline action tries its sources in order: a text already in the store, then an evaluation
    // in progress, and only then a run of its own.
    if (chrome.isInlineResult()) {
        const auto& inlineResults = store_.inlineResults.get();
        if (const auto found = inlineResults.find(action->id()); found != inlineResults.end()) {
            if (callbacks_.onResult) callbacks_.onResult(core::result::Text{found->second});
            return;
        }
        if (callbacks_.awaitRunningInline) {
            // The wait outlives the palette: it holds copies of what it needs, never the model.
            auto onResult = callbacks_.onResult;
            auto performAction = callbacks_.performAction;
            const auto context = inputs_.context;
            const bool waiting = callbacks_.awaitRunningInline(
                action->id(), [onResult, performAction, context, action, intent](const std::optional<std::string>& text) {
                    // A failed or empty evaluation falls back to running the action, with the
                    // intent and context captured when the row was run.
                    if (text && !text->empty()) {
                        if (onResult) onResult(core::result::Text{*text});
                        return;
                    }
                    if (!performAction) return;
                    auto runContext = context;
                    runContext.isSecondaryClick = intent == ClickIntent::secondary;
                    runContext.match = action->matchInfo(context);
                    performAction(action, runContext, intent);
                });
            // True means the handler will deliver the outcome, so returning avoids a second run;
            // false falls through to `perform`.
            if (waiting) return;
        }
    }
    perform(action, intent);
}

// Starts from a fresh context and copies just the selection, modifiers and prepared text, so
// another field that actions come to need must be copied here too. The match is computed from the
// palette's own context.
void PopupSearchModel::perform(const core::ActionPtr& action, ClickIntent intent) const {
    if (!callbacks_.performAction) return;
    core::ActionContext runContext;
    runContext.selection = inputs_.context.selection;
    runContext.modifiers = inputs_.context.modifiers;
    runContext.isSecondaryClick = intent == ClickIntent::secondary;
    runContext.match = action->matchInfo(inputs_.context);
    runContext.preparedText = inputs_.context.preparedText;
    callbacks_.performAction(action, runContext, intent);
}

void PopupSearchModel::setHoverFrames(const std::vector<std::pair<SearchHoverTarget, core::Rect>>& reports) {
    // Clearing first drops targets that were not reported again, so a vanished row cannot be hit.
    hoverFrames_.clear();
    for (const auto& [target, frame] : reports) hoverFrames_[target] = frame;
}

void PopupSearchModel::updateHoveredTarget(std::optional<core::Point> location) {
    const auto before = hoveredTarget_;
    const int selectedBefore = selectedIndex_;
    if (!location) {
        hoveredTarget_.reset();
    } else {
        bool done = false;
        // The fixed targets are tested before the rows, so a row lying under the search bar or
        // bottom dock is not selected there. Their order matters as well: where esc overlaps the
        // search bar, esc wins.
        for (const auto& fixed : {SearchHoverTarget::esc(), SearchHoverTarget::searchBar(), SearchHoverTarget::bottomDock()}) {
            const auto frame = hoverFrames_.find(fixed);
            if (frame != hoverFrames_.end() && rect::contains(frame->second, *location)) {
                hoveredTarget_ = fixed;
                done = true;
                break;
            }
        }
        if (!done) {
            std::optional<SearchHoverTarget> hit;
            for (const auto& [target, frame] : hoverFrames_) {
                if (target.kind == SearchHoverTarget::Kind::row && rect::contains(frame, *location)) {
                    hit = target;
                    break;
                }
            }
            if (!hit) {
                hoveredTarget_.reset();
            } else if (hoveredTarget_ != hit) {
                // The selection follows the pointer only when it enters another row. With the
                // pointer resting on row 2, Down selects row 3, and a further move within row 2
                // leaves it so.
                hoveredTarget_ = hit;
                // Frames can outlast a query that shortened the list, hence the range check.
                if (hit->row >= 0 && hit->row < rowCount()) selectedIndex_ = hit->row;
            }
        }
    }
    if (before != hoveredTarget_ || selectedBefore != selectedIndex_) changed();
}

void PopupSearchModel::useLocalHoverFallback(const SearchHoverTarget& target, bool isHovering,
                                             bool usesGlobalMouseMonitoring) {
    if (usesGlobalMouseMonitoring) return;
    if (isHovering && hoveredTarget_ != target) {
        hoveredTarget_ = target;
        if (target.kind == SearchHoverTarget::Kind::row && target.row >= 0 && target.row < rowCount()) {
            selectedIndex_ = target.row;
        }
        changed();
    } else if (!isHovering && hoveredTarget_ == target) {
        // Only the target still hovered may clear itself: if B's enter arrives before A's leave,
        // the late leave must not wipe out B.
        hoveredTarget_.reset();
        changed();
    }
}

}  // namespace app
