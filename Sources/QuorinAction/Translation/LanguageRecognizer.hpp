#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

/// The most likely language of a text, with how sure the recognizer is of it.
struct LanguageHypothesis {
    std::string identifier;  // BCP 47 ("en", "pt", "zh-Hant")
    double probability = 0;  // 0 to 1

    bool operator==(const LanguageHypothesis&) const = default;
};

/// Names the language a text is written in. Implementations are safe to call from any thread.
class LanguageRecognizing {
public:
    virtual ~LanguageRecognizing() = default;
    /// Whether the recognizer can work at all (its library is there).
    virtual bool isAvailable() const = 0;
    /// The single most likely language; nothing when there is none.
    virtual std::optional<LanguageHypothesis> dominantLanguage(std::string_view text) const = 0;
};

/// The recognizer over CLD2 (Debian's libcld2-0, opened at the first use). CLD2 tells what
/// share of the text is in its top language and whether it deems the answer reliable: the
/// probability is that share, and 0 for an answer it does not deem reliable.
class Cld2LanguageRecognizer final : public LanguageRecognizing {
public:
    bool isAvailable() const override;
    std::optional<LanguageHypothesis> dominantLanguage(std::string_view text) const override;
};

}  // namespace app
