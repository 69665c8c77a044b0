#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/URL.hpp"

namespace core {

/// Turns a selected sentence that mentions a date into a one-hour event: an iCalendar file for
/// the default calendar application, a BusyCal or Fantastical URL, or the Google Calendar page,
/// as the user chose.
class CalendarAction final : public ConfigurableAction {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    /// The start of the name of an event file handed to the calendar application.
    static constexpr std::string_view icsFilenamePrefix = "VelloqEvent-";

    /// Where and when the action works; the defaults are the real ones.
    struct Environment {
        /// Where event files are written: the private per-user temporary folder.
        std::filesystem::path temporaryFolder;
        std::shared_ptr<Clock> clock = Clock::system();
        /// IANA zone relative dates resolve in; empty: the system's zone.
        std::string timeZoneID;
    };

    /// The store is borrowed and must outlive the action.
    CalendarAction(SettingsStore& settingsStore, Environment environment);

    std::string id() const override { return "builtin.calendar"; }
    std::string title() const override;
    ActionIcon icon() const override { return ActionIcon::symbol("calendar.badge.plus"); }
    std::string preferenceIconName() const override { return "calendar.badge.plus"; }
    std::vector<ExtensionOption> actionOptions() const override;
    /// A text of at most 299 characters in which a date is found.
    bool isEnabled(const ActionContext& context) const override;
    /// `OpenURL` of the event file or calendar URL; `Failure` (code 1) without a date.
    ActionResult perform(const ActionContext& context) const override;

    /// The destination in use now, lower-cased: the action's option, else the global setting,
    /// else "native".
    std::string destination() const;

    /// The first date in the text.
    std::optional<TimePoint> detectDate(const std::string& text) const;

    /// The event file's text. Every line break of the title becomes one space, so a selection
    /// cannot add properties to the event.
    static std::string icsText(const std::string& title, TimePoint start);
    /// "yyyyMMdd'T'HHmmss'Z'" in UTC.
    static std::string utcStamp(TimePoint time);
    static URL googleCalendarURL(const std::string& title, TimePoint start);

  private:
    /// The written file; nothing (logged) when it cannot be written.
    std::optional<std::filesystem::path> writeEventFile(const std::string& title, TimePoint start) const;

    SettingsStore* settingsStore_;
    Environment environment_;
};

}  // namespace core
