#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "Core/Actions/ActionContext.hpp"

namespace app {

/// The words of a selection that link and path detection look at, found in one walk over the
/// text for both. The catalogue tests every action against one prepared selection, so the
/// second test finds the walk done: one entry, keyed by the context's prepared text; a context
/// without one is walked for each test. Only word positions are kept, never an answer that
/// depends on the file system. Thread-safe.
class SelectionWordScan final {
public:
    struct Word {
        std::size_t begin = 0;        // bytes into the selection text
        std::size_t length = 0;       // bytes
        std::size_t utf16Offset = 0;  // UTF-16 units into the selection text

        std::string_view in(std::string_view text) const { return text.substr(begin, length); }
    };
    struct Words {
        /// Words within the first `linkCharacters` characters (the last one cut there) that may
        /// hold a link or a local address, in order.
        std::vector<Word> linkWords;
        /// The first `pathCandidates` words of the whole text that may name a path, in order.
        std::vector<Word> pathWords;
    };

    static constexpr std::size_t linkCharacters = 2000;
    static constexpr std::size_t pathCandidates = 5;

    /// The words of `context`'s selection, walked once per prepared selection.
    std::shared_ptr<const Words> words(const core::ActionContext& context);
    /// One walk over `text`.
    static Words scan(std::string_view text);

private:
    std::mutex mutex_;
    std::weak_ptr<const core::PreparedSelectionText> key_;
    std::shared_ptr<const Words> words_;
};

}  // namespace app
