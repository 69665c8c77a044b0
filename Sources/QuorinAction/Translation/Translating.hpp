#pragma once

#include <string>
#include <string_view>

#include "QuorinAction/Translation/Language.hpp"

namespace app {

/// Translates text on this machine between installed languages.
class Translating {
public:
    virtual ~Translating() = default;
    /// The translation of `text` from `source` into `target`. Blocks; call it off the main
    /// thread. Throws `core::Error` when it fails (no installed language pair, the translator
    /// failed or took too long), `core::CancellationError` when the calling task is cancelled.
    virtual std::string translate(const std::string& text, const Language& source, const Language& target) = 0;
};

}  // namespace app
