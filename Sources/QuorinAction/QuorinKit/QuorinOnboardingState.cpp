/*
 * Records whether the introduction was completed as one Boolean in a defaults file. Each operation
 * works out the file anew through defaultsFile(), so reading, marking and resetting meet in the
 * same place.
 */
#include "QuorinAction/QuorinKit/QuorinOnboardingState.hpp"

#include <algorithm>

#include "Core/System/UserDefaults.hpp"

namespace app {

namespace {

/// A suite is a file beside the standard defaults, so only a plain name may choose it.
bool isPlainName(const std::string& name) {
    // The empty check comes first because front() needs a character. Slashes and a leading dot are
    // refused, so "../x" cannot lead out of the directory.
    return !name.empty() && name.front() != '.' && name.size() <= 128 &&
           std::ranges::all_of(name, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
           });
}

}  // namespace

std::filesystem::path QuorinOnboardingState::defaultsFile() const {
    const auto standard = core::UserDefaults::standardFile();
    // A refused name falls back to the standard file without an error.
    if (!suiteName || !isPlainName(*suiteName)) return standard;
    return standard.parent_path() / (*suiteName + ".json");
}

bool QuorinOnboardingState::isCompleted() const {
    const auto value = core::UserDefaults(defaultsFile()).object(key);
    const auto* flag = value ? value->getIf<bool>() : nullptr;
    // A missing value or one of another type counts as not completed.
    return flag && *flag;
}

void QuorinOnboardingState::markCompleted() const { core::UserDefaults(defaultsFile()).set(core::PropertyList(true), key); }

void QuorinOnboardingState::reset() const { core::UserDefaults(defaultsFile()).removeObject(key); }

}  // namespace app
