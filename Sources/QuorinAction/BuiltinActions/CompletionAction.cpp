#include "QuorinAction/BuiltinActions/CompletionAction.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

constexpr std::size_t kMinimumCharacters = 2;
constexpr std::size_t kMaximumCharacters = 30;
/// Candidates asked of the dictionary at first: most words keep four of these. Few enough that
/// the lists stay small allocations (a request of a kilobyte or more first merges every small
/// free block of the heap, far dearer than the lookup).
constexpr std::size_t kFirstCandidates = 8;
/// Candidates asked of the dictionary when the first ones leave fewer than four after the
/// case-only repeats go: enough to leave four.
constexpr std::size_t kCandidates = 32;

/// Whether any scalar of `text` passes `test`; malformed bytes are U+FFFD. Walked in place: a
/// word is checked at every selection, and a list of its scalars would be an allocation each time.
template <typename Test>
bool anyScalarOfWord(std::string_view text, Test test) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 scalar;
        U8_NEXT(bytes, i, length, scalar);
        if (test(scalar < 0 ? char32_t(0xFFFD) : char32_t(scalar))) return true;
    }
    return false;
}

bool containsLetterOrMark(std::string_view text) {
    return anyScalarOfWord(text, [](char32_t scalar) {
        // ASCII has no marks, and its only letters are these.
        if (scalar < 0x80) return (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z');
        return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
    });
}

bool containsWhitespace(std::string_view text) {
    return anyScalarOfWord(text, [](char32_t scalar) { return core::text::isWhitespace(scalar); });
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

struct CompletionAction::Lookup {
    std::string word;
    std::chrono::steady_clock::time_point started;
    bool done = false;  // the rest is guarded by the lookups' mutex
    std::vector<std::string> completions;
    /// The read word list has no completions of the word: the bar's later questions while its
    /// guesses are sought do not search it again.
    bool wordListHasNone = false;
    /// Its job waits on the main queue to be handed to a worker.
    bool handOverQueued = false;
};

struct CompletionAction::Lookups {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Lookup>> recent;  // the most recent first, finished or not
    /// While the read-ahead holds the dictionary's first reading, the lookups that came
    /// meanwhile: it does them once it has read, rather than each waking a worker (or starting
    /// a thread, the one it would wake being busy reading) only to wait for that reading.
    bool reading = false;
    std::vector<std::shared_ptr<Lookup>> afterReading;

    /// The lookup of `word`, made when there is none (`made` says so); the most recent now.
    std::shared_ptr<Lookup> of(const std::string& word, bool& made) {
        std::lock_guard lock(mutex);
        const auto found = std::ranges::find(recent, word, [](const auto& lookup) { return lookup->word; });
        if (found != recent.end()) {
            std::rotate(recent.begin(), found, found + 1);
            made = false;
            return recent.front();
        }
        recent.push_front(std::make_shared<Lookup>(Lookup{word, std::chrono::steady_clock::now(), false, {}, false, false}));
        if (recent.size() > keptWords) recent.pop_back();
        made = true;
        return recent.front();
    }

    /// Whether the lookup's job was still queued to be handed over; it is not any longer.
    bool takeQueuedHandOver(Lookup& lookup) {
        std::lock_guard lock(mutex);
        return std::exchange(lookup.handOverQueued, false);
    }

    void finish(Lookup& lookup, std::vector<std::string> completions) {
        {
            std::lock_guard lock(mutex);
            if (lookup.done) return;
            lookup.done = true;
            lookup.completions = std::move(completions);
        }
        finished.notify_all();
    }
};

namespace {

/// The candidates kept of a word's completions or guesses, in their order.
std::vector<std::string> keptCandidates(const std::vector<std::string>& candidates, const std::string& word) {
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
        if (kept.size() == CompletionAction::maximumCompletions) break;
    }
    return kept;
}

/// The candidates kept of the word list's completions of `word`; none when it has none. The
/// dictionary gives its best ones first, so its first few are the start of a longer list: more
/// are asked for only when those few leave fewer than four and there may be more.
std::optional<std::vector<std::string>> keptWordListCandidates(CompletionDictionary& dictionary, const std::string& word) {
    const auto first = dictionary.completions(word, kFirstCandidates);
    if (first.empty()) return std::nullopt;
    auto kept = keptCandidates(first, word);
    if (kept.size() < CompletionAction::maximumCompletions && first.size() == kFirstCandidates) {
        kept = keptCandidates(dictionary.completions(word, kCandidates), word);
    }
    return kept;
}

/// The whole lookup: the word list, else (slowly) the guesses.
std::vector<std::string> lookUpCompletions(CompletionDictionary& dictionary, const std::string& word) {
    if (auto kept = keptWordListCandidates(dictionary, word)) return std::move(*kept);
    return keptCandidates(dictionary.guesses(word), word);
}

}  // namespace

CompletionAction::CompletionAction(std::shared_ptr<CompletionDictionary> dictionary, Options options)
    : dictionary_(std::move(dictionary)), options_(std::move(options)), lookups_(std::make_shared<Lookups>()) {}

bool CompletionAction::answerFromWordList(Lookup& lookup, const std::string& word) const {
    // Once the dictionary is read its word list answers in microseconds, on whichever thread
    // asks, rather than by waking a worker; only the guesses are slow.
    if (!dictionary_->isLoaded()) return false;
    {
        std::lock_guard lock(lookups_->mutex);
        if (lookup.wordListHasNone) return false;
    }
    auto kept = keptWordListCandidates(*dictionary_, word);
    if (!kept) {
        std::lock_guard lock(lookups_->mutex);
        lookup.wordListHasNone = true;
        return false;
    }
    lookups_->finish(lookup, std::move(*kept));
    return true;
}

void CompletionAction::startLookup(const std::shared_ptr<Lookup>& lookup, const std::string& word) const {
    if (answerFromWordList(*lookup, word)) return;
    {
        std::lock_guard lock(lookups_->mutex);
        if (lookups_->reading && !dictionary_->isLoaded()) {
            lookups_->afterReading.push_back(lookup);
            return;
        }
    }
    lookInBackground(lookup);
}

void CompletionAction::runLookup(const Background& background, const std::shared_ptr<Lookups>& lookups,
                                 const std::shared_ptr<CompletionDictionary>& dictionary,
                                 const std::shared_ptr<Lookup>& lookup) {
    auto job = [lookups, dictionary, lookup] { lookups->finish(*lookup, lookUpCompletions(*dictionary, lookup->word)); };
    if (!background || !background(job)) job();
}

void CompletionAction::lookInBackground(const std::shared_ptr<Lookup>& lookup) const {
    // Handed over during the showing, the job woke a worker that then took the processor from it.
    if (options_.background && options_.lookupBudget.count() == 0 && core::MainQueue::isMainThread()) {
        {
            std::lock_guard lock(lookups_->mutex);
            lookup->handOverQueued = true;
        }
        core::MainQueue::post([background = options_.background, lookups = lookups_, dictionary = dictionary_, lookup] {
            if (lookups->takeQueuedHandOver(*lookup)) runLookup(background, lookups, dictionary, lookup);
        });
        return;
    }
    runLookup(options_.background, lookups_, dictionary_, lookup);
}

std::shared_ptr<CompletionAction::Lookup> CompletionAction::awaitLookup(const std::string& word, bool bounded) const {
    bool made = false;
    auto lookup = lookups_->of(word, made);
    {
        std::lock_guard lock(lookups_->mutex);
        if (lookup->done) return lookup;
    }
    if (made) {
        startLookup(lookup, word);  // no prewarm started this one
    } else {
        answerFromWordList(*lookup, word);  // the prewarm may have come before the dictionary was read
    }
    // Performing waits for the answer: a job still queued on this thread's loop would never come.
    if (!bounded && lookups_->takeQueuedHandOver(*lookup)) runLookup(options_.background, lookups_, dictionary_, lookup);
    std::unique_lock lock(lookups_->mutex);
    if (bounded) {
        // A deadline already past is not waited for: even a wait that times out at once gives
        // up the thread's turn on the processor.
        const auto deadline = lookup->started + options_.lookupBudget;
        if (std::chrono::steady_clock::now() < deadline) {
            lookups_->finished.wait_until(lock, deadline, [&] { return lookup->done; });
        }
    } else {
        lookups_->finished.wait(lock, [&] { return lookup->done; });
    }
    return lookup;
}

std::vector<std::string> CompletionAction::completions(const std::string& word, bool bounded) const {
    if (!dictionary_) return {};
    const auto lookup = awaitLookup(word, bounded);
    // Too late for this bar; the answer stays for the next time the word is selected.
    std::lock_guard lock(lookups_->mutex);
    return lookup->done ? lookup->completions : std::vector<std::string>();
}

std::vector<std::string> CompletionAction::fetchCompletions(const std::string& word) const {
    return completions(word, true);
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
    if (!dictionary_) return;
    const auto word = candidateWord(selectionText);
    if (!word || !hasWordShape(*word)) return;
    bool made = false;
    const auto lookup = lookups_->of(*word, made);
    if (made) startLookup(lookup, *word);
}

void CompletionAction::preload() const {
    if (dictionary_) dictionary_->isAvailable();
}

void CompletionAction::readAhead() const {
    if (!dictionary_ || !options_.background) return;
    {
        std::lock_guard lock(lookups_->mutex);
        if (lookups_->reading) return;
        lookups_->reading = true;
    }
    const auto takeWaiting = [lookups = lookups_] {
        std::lock_guard lock(lookups->mutex);
        lookups->reading = false;
        return std::exchange(lookups->afterReading, {});
    };
    const bool started = options_.background([lookups = lookups_, dictionary = dictionary_, takeWaiting] {
        // A reading that failed still answers the words that waited for it (with nothing), as
        // performing the action waits for its word's answer.
        std::exception_ptr failure;
        try {
            dictionary->isAvailable();
        } catch (...) {
            failure = std::current_exception();
        }
        for (const auto& lookup : takeWaiting()) {
            lookups->finish(*lookup, failure ? std::vector<std::string>() : lookUpCompletions(*dictionary, lookup->word));
        }
        if (failure) std::rethrow_exception(failure);
    });
    if (!started) {
        for (const auto& lookup : takeWaiting()) lookInBackground(lookup);
    }
}

bool CompletionAction::isEnabled(const core::ActionContext& context) const {
    const auto word = candidateWord(context.selection.text);
    if (!dictionary_ || !word || !hasWordShape(*word)) return false;
    // Asked at every showing, and again by the bar before it fetches them: the answer is only
    // looked at, not copied.
    const auto lookup = awaitLookup(*word, true);
    std::lock_guard lock(lookups_->mutex);
    return lookup->done && !lookup->completions.empty();
}

core::ActionResult CompletionAction::perform(const core::ActionContext& context) const {
    const auto word = candidateWord(context.selection.text);
    auto completions = word ? this->completions(*word, false) : std::vector<std::string>();
    if (completions.empty()) return core::result::None{};
    return core::result::Paste{std::move(completions.front())};
}

}  // namespace app
