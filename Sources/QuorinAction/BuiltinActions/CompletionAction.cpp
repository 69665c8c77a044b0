#include "QuorinAction/BuiltinActions/CompletionAction.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

constexpr std::size_t kMinimumCharacters = 2;
constexpr std::size_t kMaximumCharacters = 30;
/// Candidates asked of the dictionary: enough to leave four after the case-only repeats go.
constexpr std::size_t kCandidates = 32;

bool containsLetterOrMark(std::string_view text) {
    for (const char32_t scalar : core::text::scalars(text)) {
        if ((U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0) return true;
    }
    return false;
}

bool containsWhitespace(std::string_view text) {
    return std::ranges::any_of(core::text::scalars(text), [](char32_t c) { return core::text::isWhitespace(c); });
}

}  // namespace

std::string CompletionAction::title() const { return core::L("Word Completion"); }

core::ActionChrome CompletionAction::chrome() const {
    return core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::provideCompletions});
}

bool CompletionAction::hasWordShape(const std::string& trimmed) {
    if (trimmed.empty()) return false;
    // Cheap bounds first: a 10 MB selection is not split into characters.
    if (trimmed.size() < kMinimumCharacters || trimmed.size() > kMaximumCharacters * 64) return false;
    const auto characters = core::text::graphemeCount(trimmed);
    if (characters < kMinimumCharacters || characters > kMaximumCharacters) return false;
    if (containsWhitespace(trimmed)) return false;
    if (!containsLetterOrMark(trimmed)) return false;
    const auto lower = core::text::lowercasedRoot(trimmed);
    if (lower.starts_with("http://") || lower.starts_with("https://") || trimmed.find("www.") != std::string::npos) {
        return false;
    }
    return trimmed.find_first_of("+*/=%") == std::string::npos;
}

std::vector<std::string> CompletionAction::compute(const std::string& word) const {
    if (!dictionary_) return {};
    auto candidates = dictionary_->completions(word, kCandidates);
    if (candidates.empty()) candidates = dictionary_->guesses(word);
    const auto lowerWord = core::text::lowercased(word);
    std::vector<std::string> kept;
    std::vector<std::string> keptLower;
    for (const auto& candidate : candidates) {
        auto trimmed = core::text::trim(candidate);
        if (trimmed.empty()) continue;
        auto lower = core::text::lowercased(trimmed);
        if (lower == lowerWord || std::ranges::find(keptLower, lower) != keptLower.end()) continue;
        kept.push_back(std::move(trimmed));
        keptLower.push_back(std::move(lower));
        if (kept.size() == maximumCompletions) break;
    }
    return kept;
}

std::vector<std::string> CompletionAction::fetchCompletions(const std::string& word) const {
    std::lock_guard lock(cacheMutex_);
    const auto kept = std::ranges::find(cache_, word, &decltype(cache_)::value_type::first);
    if (kept != cache_.end()) {
        std::rotate(cache_.begin(), kept, kept + 1);
        return cache_.front().second;
    }
    auto completions = compute(word);
    cache_.emplace_front(word, completions);
    if (cache_.size() > keptWords) cache_.pop_back();
    return completions;
}

namespace {

/// The trimmed selection when it is short enough to be a word; a long selection is not copied.
std::optional<std::string> candidateWord(std::string_view selection) {
    const auto trimmed = core::text::trimmedView(selection);
    if (trimmed.size() > kMaximumCharacters * 64) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

void CompletionAction::prewarm(const std::string& selectionText) const {
    const auto word = candidateWord(selectionText);
    if (word && hasWordShape(*word)) fetchCompletions(*word);
}

void CompletionAction::preload() const {
    if (dictionary_) dictionary_->isAvailable();
}

bool CompletionAction::isEnabled(const core::ActionContext& context) const {
    const auto word = candidateWord(context.selection.text);
    return word && hasWordShape(*word) && !fetchCompletions(*word).empty();
}

core::ActionResult CompletionAction::perform(const core::ActionContext& context) const {
    const auto word = candidateWord(context.selection.text);
    auto completions = word ? fetchCompletions(*word) : std::vector<std::string>();
    if (completions.empty()) return core::result::None{};
    return core::result::Paste{std::move(completions.front())};
}

}  // namespace app
