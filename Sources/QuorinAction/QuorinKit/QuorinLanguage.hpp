#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/RawEnum.hpp"

namespace app {

/// The kit's interface languages.
enum class QuorinLanguage { pt, en, es };
inline constexpr std::array<QuorinLanguage, 3> kAllQuorinLanguages = {QuorinLanguage::pt, QuorinLanguage::en,
                                                                     QuorinLanguage::es};

std::string_view toRaw(QuorinLanguage language);

struct QuorinLanguages {
    QuorinLanguages() = delete;

    /// The kit language of a language or locale identifier: its first two characters, lower-cased
    /// ("pt-BR", "PT_pt" give pt; "english" gives en; "zh-Hans" and "" give none).
    static std::optional<QuorinLanguage> code(std::string_view identifier);
    /// The first preferred language the product is localized in, else English when it is, else
    /// one of the available ones; never fails.
    static QuorinLanguage resolve(const std::vector<std::string>& preferred, const std::vector<std::string>& available);
    /// The language now: preferred from $LANGUAGE (colon-separated), then the ICU default
    /// locale; available are English and the languages the interface texts have tables for, so
    /// kit and interface texts agree. Read anew on every call.
    static QuorinLanguage current();
};

}  // namespace app

namespace core {
template <>
std::optional<app::QuorinLanguage> fromRaw<app::QuorinLanguage>(std::string_view raw);
}  // namespace core
