/*
 * Holds the mascot's visibility switch, the hidden tap gesture and the product family. The family
 * starts from one fixed list: siblings() filters it down to installed desktop products, level()
 * grades how many there are, and dress() turns the grade into a mood, glow and hat. The gesture
 * keeps its own count and does not touch the family.
 */
#include "QuorinAction/QuorinKit/QuorinFamily.hpp"

#include <algorithm>

namespace app {

bool QuorinQuorletPreference::isVisible(const core::UserDefaults& defaults, bool fallback) {
    const auto object = defaults.object(std::string(defaultsKey));
    const bool* value = object ? object->getIf<bool>() : nullptr;
    return value ? *value : fallback;
}

void QuorinQuorletPreference::setVisible(core::UserDefaults& defaults, bool visible) {
    defaults.set(core::PropertyList(visible), std::string(defaultsKey));
}

// Taps at 0, 0.8, 1.6, 2.4 and 3.2 s return true on the fifth. Taps at 0, 0.5 and 2.0 s leave the
// count at 1, because the 1.5 s gap clears it before the last tap is counted.
bool QuorinSecretTaps::tap(TimePoint at) {
    // Strictly longer than the gap starts again; an earlier date (a clock change) does not.
    if (last && at - *last > maxGap) count = 0;
    last = at;
    ++count;
    if (count < required) return false;
    // Without this every further quick tap would complete the gesture again; now five more are
    // needed.
    count = 0;
    return true;
}

const std::vector<QuorinFamilyApp>& QuorinFamily::apps() {
    using P = QuorinFamilyApp::Platform;
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<QuorinFamilyApp> list{
        {.id = "velloq", .bundleID = "velloq", .iphoneBundleID = std::nullopt, .platforms = {P::mac}, .rhythm = QuorinRhythm::crisp},
    };
    return list;
}

std::optional<QuorinFamilyApp> QuorinFamily::app(const std::optional<std::string>& bundleID) {
    if (!bundleID) return std::nullopt;
    const auto& list = apps();
    const auto found = std::ranges::find(list, *bundleID, &QuorinFamilyApp::bundleID);
    return found == list.end() ? std::nullopt : std::optional(*found);
}

// Without an excluded id this product is listed too if located. The locator is asked only about
// entries that pass both filters, and its path is moved into the result.
std::vector<QuorinFamilySibling> QuorinFamily::siblings(
    const std::optional<std::string>& excluded,
    const std::function<std::optional<std::filesystem::path>(const std::string&)>& locate) {
    std::vector<QuorinFamilySibling> result;
    for (const auto& entry : apps()) {
        if (excluded && entry.bundleID == *excluded) continue;
        if (std::ranges::find(entry.platforms, QuorinFamilyApp::Platform::mac) == entry.platforms.end()) continue;
        if (auto url = locate(entry.bundleID)) result.push_back({entry, std::move(*url)});
    }
    return result;
}

// The one subtracted stands for this product, so the present single-entry list gives 0.
int QuorinFamily::macSiblingsMax() {
    const auto desktop = std::ranges::count_if(apps(), [](const QuorinFamilyApp& entry) {
        return std::ranges::find(entry.platforms, QuorinFamilyApp::Platform::mac) != entry.platforms.end();
    });
    return static_cast<int>(desktop) - 1;
}

QuorinFamilyLevel QuorinFamily::level(int siblings) {
    if (siblings <= 0) return QuorinFamilyLevel::alone;
    if (siblings <= 2) return QuorinFamilyLevel::together;
    // Reached from three siblings up. With a maximum of 5, three and four glow and five is
    // complete; with a maximum of 3 or less, three is already complete.
    return siblings < macSiblingsMax() ? QuorinFamilyLevel::glowing : QuorinFamilyLevel::complete;
}

QuorinFamily::Dress QuorinFamily::dress(QuorinFamilyLevel level) {
    switch (level) {
        case QuorinFamilyLevel::alone: return {QuorletMood::idle, false, false};
        case QuorinFamilyLevel::together: return {QuorletMood::happy, false, false};
        case QuorinFamilyLevel::glowing: return {QuorletMood::happy, true, false};
        case QuorinFamilyLevel::complete: return {QuorletMood::done, true, true};
    }
    return {};
}

}  // namespace app
