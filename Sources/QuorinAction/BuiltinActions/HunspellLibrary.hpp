#pragma once

#include <hunspell/hunspell.h>

namespace app {

// The Hunspell functions this application calls: each becomes a member of `HunspellLibrary`
// under its own name.
#define VELLOQ_HUNSPELL_FUNCTIONS(X) \
    X(Hunspell_create)               \
    X(Hunspell_destroy)              \
    X(Hunspell_spell)                \
    X(Hunspell_suggest)              \
    X(Hunspell_free_list)

/// The spell checker's library, opened when word completion first needs it rather than with the
/// process. Its handles are not thread-safe: their users serialise calls.
struct HunspellLibrary {
#define VELLOQ_HUNSPELL_MEMBER(name) decltype(&::name) name = nullptr;
    VELLOQ_HUNSPELL_FUNCTIONS(VELLOQ_HUNSPELL_MEMBER)
#undef VELLOQ_HUNSPELL_MEMBER

    static constexpr const char* errorDomain = "Velloq.SpellChecker";

    /// Loaded once, by whichever thread asks first. Throws `core::Error` (domain `errorDomain`)
    /// naming what is missing when it could not be loaded.
    static const HunspellLibrary& shared();
};

}  // namespace app
