/*
 * Translates text by running the Apertium program once per call and reading its output. The
 * direction is chosen from the mode files found on disk at that moment, so a newly installed pair
 * counts without a restart. Languages are compared as three-letter codes, because callers, mode
 * files and package names may spell the same language with two letters or three. When no mode fits
 * or the program is absent, the error names the Debian package to install if one is listed. Errors
 * of the runner are reworded in this class's own domain, but a cancellation passes through
 * unchanged.
 */
#include "QuorinAction/Translation/ApertiumTranslator.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

// Debian 12's Apertium language pairs (transitional names left out); each holds both directions.
constexpr std::array<std::string_view, 46> kDebianApertiumPairs = {
    "afr-nld", "arg-cat", "bel-rus", "br-fr",   "cat-ita", "cat-srd", "dan-nor", "en-gl",   "eng-cat", "eng-spa",
    "eo-ca",   "eo-en",   "eo-es",   "eo-fr",   "es-gl",   "es-pt",   "es-ro",   "eu-en",   "eu-es",   "fr-es",
    "fra-cat", "fra-frp", "hbs-eng", "hbs-mkd", "hbs-slv", "ind-zlm", "isl-eng", "isl-swe", "mkd-bul", "mkd-eng",
    "nno-nob", "oc-ca",   "oc-es",   "oci-fra", "pol-szl", "por-cat", "pt-gl",   "rus-ukr", "spa-arg", "spa-ast",
    "spa-cat", "spa-ita", "srd-ita", "swe-dan", "swe-nor", "urd-hin"};

// Compares against plain ASCII ranges, so the process locale has no influence and capitals are
// refused.
bool isLanguageCodeText(std::string_view code) {
    return (code.size() == 2 || code.size() == 3) &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

/// "eng", "spa_US" -> ("eng", "US"); nothing when it is not a language code.
std::optional<std::pair<std::string, std::optional<std::string>>> modeSide(std::string_view side) {
    std::optional<std::string> variant;
    if (const auto underscore = side.find('_'); underscore != std::string_view::npos) {
        const auto rest = side.substr(underscore + 1);
        // The empty test is needed because `all_of` holds for an empty range: "spa_" is refused as
        // a whole and not read as "spa" without a variant. A second underscore is refused too.
        if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            })) {
            return std::nullopt;
        }
        variant = std::string(rest);
        side = side.substr(0, underscore);
    }
    if (!isLanguageCodeText(side)) return std::nullopt;
    return std::make_pair(std::string(side), variant);
}

core::Error translationError(ApertiumTranslator::ErrorCode code, const std::string& description) {
    return core::Error(ApertiumTranslator::errorDomain, code, description);
}

}  // namespace

ApertiumTranslator::ApertiumTranslator(std::shared_ptr<core::ProcessRunner> runner, Configuration configuration)
    : runner_(std::move(runner)), configuration_(std::move(configuration)) {}

std::shared_ptr<ApertiumTranslator> ApertiumTranslator::system() {
    return std::make_shared<ApertiumTranslator>(std::make_shared<core::ShellProcessRunner>(), Configuration{});
}

// "en" becomes "eng", while a code of any other length is only lowercased, so "ENG" also becomes
// "eng". A two-letter code for which ICU has no three-letter form comes back lowercased, and can
// then match only itself.
std::string ApertiumTranslator::iso639_3(const std::string& code) {
    const auto lower = core::text::lowercasedRoot(code);
    if (lower.size() != 2) return lower;
    const char* three = icu::Locale(lower.c_str()).getISO3Language();
    return three && *three ? std::string(three) : lower;
}

std::vector<ApertiumTranslator::Pair> ApertiumTranslator::installedPairs() const {
    std::vector<Pair> pairs;
    std::error_code error;
    // The `error_code` forms keep a missing or unreadable folder from throwing: the list is then
    // empty, or holds what was read before the failure.
    for (fs::directory_iterator it(configuration_.dataFolder / "modes", error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() != ".mode") continue;
        const auto mode = it->path().stem().string();
        // Splits at the first dash only. "eng-spa_US" gives "eng" and "spa_US"; "eng-spa-tagger"
        // leaves "spa-tagger" as the target, which `modeSide` refuses for its length and its dash.
        const auto dash = mode.find('-');
        if (dash == std::string::npos) continue;
        const auto source = modeSide(std::string_view(mode).substr(0, dash));
        const auto target = modeSide(std::string_view(mode).substr(dash + 1));
        // Debug modes ("eng-spa-tagger") and variants of the source side are no directions to offer.
        if (!source || !target || source->second) continue;
        // `mode` keeps the file's own spelling, since that is what the program is given; only the
        // codes used for comparing are normalised.
        pairs.push_back(Pair{mode, iso639_3(source->first), iso639_3(target->first), target->second});
    }
    // A directory is listed in no particular order. Sorting makes `modeFor` choose the same mode
    // each time when several fit.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.mode < b.mode; });
    return pairs;
}

// Prefers the variant of the target's region, then the plain mode, then the first other variant.
// With "spa-eng" and "spa-eng_US" installed, a target of English with region US gets "spa-eng_US"
// and one with region GB gets "spa-eng"; if only "spa-eng_US" is there, GB gets that.
std::optional<std::string> ApertiumTranslator::modeFor(const Language& source, const Language& target) const {
    const auto sourceCode = source.languageCode();
    const auto targetCode = target.languageCode();
    if (!sourceCode || !targetCode) return std::nullopt;
    const auto from = iso639_3(*sourceCode);
    const auto to = iso639_3(*targetCode);
    const auto region = target.region();
    std::optional<std::string> plain;
    std::optional<std::string> variant;
    for (const auto& pair : installedPairs()) {
        if (pair.source != from || pair.target != to) continue;
        if (!pair.targetVariant) {
            // Later matches overwrite earlier ones, so of "en-es" and "eng-spa", which normalise
            // alike, the second in sort order is used.
            plain = pair.mode;
        } else if (region && core::text::equalsIgnoringCase(*pair.targetVariant, *region)) {
            return pair.mode;
        } else if (!variant) {
            variant = pair.mode;
        }
    }
    return plain ? plain : variant;
}

// Looks only at the built-in list, not at what is installed. Both halves of a name are normalised
// before comparing, and either order matches: Spanish to English finds "eng-spa". The name is
// returned as listed, since the package carries that spelling.
std::optional<std::string> ApertiumTranslator::debianPackage(const Language& source, const Language& target) {
    const auto sourceCode = source.languageCode();
    const auto targetCode = target.languageCode();
    if (!sourceCode || !targetCode) return std::nullopt;
    const auto a = iso639_3(*sourceCode);
    const auto b = iso639_3(*targetCode);
    for (const auto name : kDebianApertiumPairs) {
        const auto dash = name.find('-');
        const auto first = iso639_3(std::string(name.substr(0, dash)));
        const auto second = iso639_3(std::string(name.substr(dash + 1)));
        if ((first == a && second == b) || (first == b && second == a)) return "apertium-" + std::string(name);
    }
    return std::nullopt;
}

std::string ApertiumTranslator::translate(const std::string& text, const Language& source, const Language& target) {
    const auto from = source.displayName();
    const auto to = target.displayName();
    const auto mode = modeFor(source, target);
    // A missing program is reported like a missing pair, even when the mode file exists.
    if (!mode || core::files::itemKind(configuration_.executable) != core::files::ItemKind::regularFile) {
        if (const auto package = debianPackage(source, target)) {
            throw translationError(pairNotInstalled, core::L("Install ") + *package + core::L(" to translate ") + from +
                                                         core::L(" to ") + to + ".");
        }
        throw translationError(pairNotInstalled, core::L("No language pair for Apertium translates ") + from +
                                                     core::L(" to ") + to + ".");
    }
    // The text travels on standard input, so its length is not bound by the limit on arguments and
    // a leading dash is not taken for an option.
    core::ProcessRunner::Invocation invocation{
        .executableURL = configuration_.executable,
        // "-u": unknown words stay as they are, without Apertium's "*" mark.
        .arguments = {"-d", configuration_.dataFolder.string(), "-u", "-f", "txt", *mode},
        // The program and the pipeline its mode names are found on PATH; the pipeline reads UTF-8.
        .environment = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}},
        .stdinText = text,
        .timeout = configuration_.timeout,
        .maxOutputBytes = configuration_.maxOutputBytes,
    };
    core::ProcessRunner::Output output;
    try {
        output = runner_->run(invocation);
    } catch (const core::CancellationError&) {
        throw;
    } catch (const core::Error& error) {
        // A timeout is recognised by equality with the error the runner builds for the same number
        // of seconds, so this value must stay the one passed in the invocation.
        if (error == core::ShellProcessRunner::timeoutError(configuration_.timeout)) {
            throw translationError(timedOut, core::L("Translating ") + from + core::L(" to ") + to +
                                                 core::L(" took longer than ") +
                                                 std::to_string(static_cast<long long>(configuration_.timeout)) +
                                                 core::L(" seconds."));
        }
        throw translationError(translatorFailed, core::L("The translator failed: ") + core::text::trim(error.description()));
    }
    // Output cut at the limit is refused whole; otherwise part of a translation would pass for all
    // of it.
    if (output.stdoutTruncated) {
        throw translationError(translatorFailed, core::L("The translator failed: ") +
                                                     core::L("its output was too long."));
    }
    auto translation = core::text::trim(output.stdout);
    // Blank input may give an empty result, which is returned as it is. Empty output for text with
    // content counts as a failure.
    if (translation.empty() && !core::text::isBlank(text)) {
        throw translationError(translatorFailed, core::L("The translator failed: ") + core::L("it gave no text."));
    }
    return translation;
}

}  // namespace app
