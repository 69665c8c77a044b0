/*
 * Detects the main language of a text with CLD2, which is opened at run time. Both public methods
 * reach it through one shared table of function pointers, and a core::Error raised while loading
 * becomes false or an empty result for the caller.
 */
#include "QuorinAction/Translation/LanguageRecognizer.hpp"

#include <climits>
#include <cstdio>
#include <string>

#include <cld2/public/compact_lang_det.h>

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

namespace {

/// The CLD2 functions the recognizer calls. The library has a C++ interface only: they are
/// looked up under their mangled names, which its header's declarations fix.
struct Cld2Library {
    using DetectSummary = CLD2::Language (*)(const char* buffer, int length, bool isPlainText,
                                             CLD2::Language* language3, int* percent3, int* textBytes,
                                             bool* isReliable);
    using Code = const char* (*)(CLD2::Language language);

    DetectSummary detectLanguageSummary = nullptr;
    Code languageCode = nullptr;

    static const Cld2Library& shared() {
        static const core::LoadedOnce<Cld2Library> loaded([] {
            core::SharedLibrary library("libcld2.so.0", "Velloq.Translation",
                                        core::L("The language recognizer could not be loaded: "));
            Cld2Library table;
            library.lookUp(table.detectLanguageSummary, "_ZN4CLD221DetectLanguageSummaryEPKcibPNS_8LanguageEPiS4_Pb");
            library.lookUp(table.languageCode, "_ZN4CLD212LanguageCodeENS_8LanguageE");
            // The table's pointers are used long after the local `library` object is gone, and
            // they are valid only while the library stays loaded.
            library.keep();
            return table;
        });
        return loaded.get();
    }
};

}  // namespace

bool Cld2LanguageRecognizer::isAvailable() const {
    try {
        Cld2Library::shared();
        return true;
    } catch (const core::Error&) {
        return false;
    }
}

std::optional<LanguageHypothesis> Cld2LanguageRecognizer::dominantLanguage(std::string_view text) const {
    // CLD2 takes the length as an int, so a text longer than INT_MAX is turned down before the
    // cast below could change its size.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const Cld2Library* cld2 = nullptr;
    try {
        cld2 = &Cld2Library::shared();
    } catch (const core::Error&) {
        return std::nullopt;
    }
    CLD2::Language languages[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percents[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    // The summary's own answer falls back to English; the first of the three is the real top.
    cld2->detectLanguageSummary(text.data(), static_cast<int>(text.size()), true, languages, percents, &textBytes,
                                &reliable);
    if (languages[0] == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
    const char* code = cld2->languageCode(languages[0]);
    // "un" is CLD2's own code for an unknown language, so it counts as no answer.
    if (!code || !*code || std::string_view(code) == "un") return std::nullopt;
    // A reliable 87 percent becomes 0.87. An unreliable answer still names its language, but with
    // probability 0, so callers have to look at both fields.
    return LanguageHypothesis{code, reliable ? percents[0] / 100.0 : 0.0};
}

}  // namespace app
