#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

/// A flag in the user's defaults telling whether an onboarding was completed, for products on
/// the kit that keep it there. Nothing is kept in memory: every read and write goes to the
/// defaults again.
struct QuorinOnboardingState {
    std::string key;
    /// A defaults file of its own ("<suite>.json" beside the standard defaults); a name that is
    /// not a plain file name falls back to the standard defaults.
    std::optional<std::string> suiteName;

    bool isCompleted() const;
    bool shouldShow() const { return !isCompleted(); }
    void markCompleted() const;
    void reset() const;

    /// The defaults file used for `suiteName`.
    std::filesystem::path defaultsFile() const;
};

}  // namespace app
