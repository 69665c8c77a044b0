#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Settings/UpdateChannel.hpp"

namespace app {

/// The About page's texts, without its widgets.
struct AboutPageModel {
    AboutPageModel() = delete;

    using TimePoint = std::chrono::system_clock::time_point;
    /// The abbreviated month and the day of a date in the user's locale ("Mar 4").
    using MonthDayFormat = std::function<std::string(TimePoint)>;

    /// How long ago a date was, shortly: "just now" (under a minute, or in the future), "5m ago",
    /// "3h ago", "yesterday", "4d ago", then the month and day.
    static std::string shortTimeAgo(TimePoint date, TimePoint now, const MonthDayFormat& monthDay);
    /// The Update Channel row's subtitle: the beta note on beta, else when the last check was.
    static std::optional<std::string> channelSubtitle(core::UpdateChannel channel,
                                                      std::optional<TimePoint> lastCheck, TimePoint now,
                                                      const MonthDayFormat& monthDay);
};

/// Release notes as text that is safe to show: inline Markdown (emphasis, code, links), where
/// only https links stay links; every other link shows its text alone. Block syntax stays as
/// written, line breaks included.
struct ReleaseNotesSanitizer {
    ReleaseNotesSanitizer() = delete;

    struct Run {
        explicit Run(std::string runText = {}, std::optional<std::string> runLink = std::nullopt, bool isStrong = false,
                     bool isEmphasis = false, bool isCode = false)
            : text(std::move(runText)), link(std::move(runLink)), strong(isStrong), emphasis(isEmphasis), code(isCode) {}
        std::string text;
        std::optional<std::string> link;  // https only
        bool strong = false;
        bool emphasis = false;
        bool code = false;
        bool operator==(const Run&) const = default;
    };

    /// Notes that are not UTF-8 come back as one plain run (the bytes made valid).
    static std::vector<Run> attributedNotes(std::string_view notes);
    /// Whether a link may be opened: its scheme, in any case, is "https".
    static bool isAllowed(std::string_view url);
};

}  // namespace app
