/*
 * Picks out, in one pass, the words that link and path detection should try, and keeps the result
 * for the last prepared selection. Words are stored as offsets, so they must be read back against
 * the same text that was scanned.
 */
#include "QuorinAction/BuiltinActions/SelectionWordScan.hpp"

#include "Core/Actions/ActionVisibility.hpp"
#include "QuorinAction/BuiltinActions/LinkDetector.hpp"
#include "QuorinAction/BuiltinActions/RevealInFinderAction.hpp"

namespace app {

SelectionWordScan::Words SelectionWordScan::scan(std::string_view text) {
    Words words;
    const auto linkEnd = LinkDetector::prefix(text, linkCharacters).size();
    LinkDetector::forEachWord(
        text, [](std::string_view) { return true; },
        [&](std::string_view word, std::size_t utf16Offset) {
            const auto begin = static_cast<std::size_t>(word.data() - text.data());
            if (begin < linkEnd) {
                // A word crossing the limit is cut: with linkEnd at 2000, a 30-byte word at 1990
                // keeps 10 bytes.
                const auto linkWord = word.substr(0, linkEnd - begin);
                if (LinkDetector::mayHoldLink(linkWord) || LinkDetector::mayHoldLocalAddress(linkWord)) {
                    words.linkWords.push_back({begin, linkWord.size(), utf16Offset});
                }
            }
            if (words.pathWords.size() < pathCandidates && RevealInFinderAction::mayNamePath(word)) {
                words.pathWords.push_back({begin, word.size(), utf16Offset});
            }
            // Past the links' reach, only path candidates are still looked for.
            return begin + word.size() < linkEnd || words.pathWords.size() < pathCandidates;
        });
    return words;
}

std::shared_ptr<const SelectionWordScan::Words> SelectionWordScan::words(const core::ActionContext& context) {
    const auto& prepared = context.preparedText;
    if (!prepared || !prepared->fits(context.selection.text)) {
        return std::make_shared<const Words>(scan(context.selection.text));
    }
    {
        const std::scoped_lock lock(mutex_);
        // An unset or expired key locks to null, which cannot equal `prepared`, known to be
        // non-null here.
        if (key_.lock() == prepared) return words_;
    }
    // Walked outside the lock: a test on another thread never waits for this one.
    auto words = std::make_shared<const Words>(scan(context.selection.text));
    // Threads that missed together each scan, and the last to store wins; key and words change
    // under one lock so they stay a pair.
    const std::scoped_lock lock(mutex_);
    key_ = prepared;
    words_ = words;
    return words;
}

}  // namespace app
