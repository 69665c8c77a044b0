#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Extensions/ProcessRunner.hpp"
#include "QuorinAction/Translation/Translating.hpp"

namespace app {

/// Translation through Apertium (Debian's "apertium" and its "apertium-xxx-yyy" language
/// pairs): the pairs are the modes installed in its data folder; a translation runs the
/// "apertium" program as a child process through the runner, the text on its standard input,
/// under a time limit and an output cap. The pair's name comes from the installed modes only,
/// so nothing of the text reaches the command line.
class ApertiumTranslator final : public Translating {
public:
    static constexpr const char* errorDomain = "Velloq.Translation";
    /// Codes of `translate`'s errors.
    enum ErrorCode : std::int64_t { pairNotInstalled = 1, translatorFailed = 2, timedOut = 3 };

    struct Configuration {
        std::filesystem::path executable = "/usr/bin/apertium";
        /// Holds "modes/<pair>.mode" for every installed pair.
        std::filesystem::path dataFolder = "/usr/share/apertium";
        double timeout = 20;
        std::int64_t maxOutputBytes = 1 << 20;
    };

    /// One installed translation direction ("eng-spa", "spa-eng_US").
    struct Pair {
        std::string mode;
        std::string source;  // ISO 639-3 ("eng")
        std::string target;
        std::optional<std::string> targetVariant;  // "US" of "spa-eng_US"

        bool operator==(const Pair&) const = default;
    };

    ApertiumTranslator(std::shared_ptr<core::ProcessRunner> runner, Configuration configuration);
    /// The real runner and Debian's folders.
    static std::shared_ptr<ApertiumTranslator> system();

    /// The pairs in the modes folder, by mode name.
    std::vector<Pair> installedPairs() const;
    /// The installed mode for a direction: for a target with a region, its variant when there is
    /// one, else the plain pair, else any variant.
    std::optional<std::string> modeFor(const Language& source, const Language& target) const;

    std::string translate(const std::string& text, const Language& source, const Language& target) override;

    /// The Debian package that holds the pair for the two languages (either direction), from
    /// Debian 12's list; nothing when Debian has none.
    static std::optional<std::string> debianPackage(const Language& source, const Language& target);
    /// ISO 639-3 code of a language code ("en" -> "eng"; three-letter codes as they are).
    static std::string iso639_3(const std::string& code);

private:
    std::shared_ptr<core::ProcessRunner> runner_;
    Configuration configuration_;
};

}  // namespace app
