#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/QuorinKit/Quorlet.hpp"
#include "QuorinAction/QuorinKit/QuorinRhythm.hpp"

namespace app {

/// The mascot switch: one Boolean under "quorin.quorlet.visible" that every reader takes with
/// its own default (true in this application).
struct QuorinQuorletPreference {
    QuorinQuorletPreference() = delete;
    static constexpr std::string_view defaultsKey = "quorin.quorlet.visible";
    /// The stored Boolean; no value, or one of another kind, gives `fallback`.
    static bool isVisible(const core::UserDefaults& defaults, bool fallback);
    static void setVisible(core::UserDefaults& defaults, bool visible);
};

/// The About icon's hidden gesture: five taps, each at most 1 s after the one before.
struct QuorinSecretTaps {
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr int required = 5;
    static constexpr std::chrono::duration<double> maxGap{1.0};

    int count = 0;
    std::optional<TimePoint> last;

    /// Counts a tap; true when it completes the gesture (the count then starts again).
    bool tap(TimePoint at);
};

/// One of the maker's products and how to find it installed.
struct QuorinFamilyApp {
    enum class Platform { mac, iphone };
    std::string id;
    /// Its desktop id on this system ("velloq" for this application).
    std::string bundleID;
    std::optional<std::string> iphoneBundleID;
    std::vector<Platform> platforms;
    QuorinRhythm rhythm = QuorinRhythm::crisp;
    bool operator==(const QuorinFamilyApp&) const = default;
};

/// An installed product of the family: `url` is its desktop entry.
struct QuorinFamilySibling {
    QuorinFamilyApp app;
    std::filesystem::path url;
    const std::string& id() const { return app.id; }
    /// The entry's file name without its extension.
    std::string name() const { return url.stem().string(); }
    bool operator==(const QuorinFamilySibling&) const = default;
};

/// How the About mascot dresses up by how many products of the family are installed.
enum class QuorinFamilyLevel { alone, together, glowing, complete };

struct QuorinFamily {
    QuorinFamily() = delete;
    /// The maker's products, this application first.
    static const std::vector<QuorinFamilyApp>& apps();
    static std::optional<QuorinFamilyApp> app(const std::optional<std::string>& bundleID);
    /// Desktop products other than `excluded` that `locate` finds, in list order.
    static std::vector<QuorinFamilySibling> siblings(
        const std::optional<std::string>& excluded,
        const std::function<std::optional<std::filesystem::path>(const std::string&)>& locate);
    /// The desktop products of the list, less this one.
    static int macSiblingsMax();
    static QuorinFamilyLevel level(int siblings);

    struct Dress {
        QuorletMood mood = QuorletMood::idle;
        bool glow = false;
        bool hat = false;
        bool operator==(const Dress&) const = default;
    };
    static Dress dress(QuorinFamilyLevel level);

    /// How long the greeting lasts, and the delay between the family row's dots.
    static constexpr std::chrono::milliseconds greetingDuration{4000};
    static constexpr std::chrono::milliseconds greetingStagger{70};
};

}  // namespace app
