/*
 * Finds the first date in the selected text and returns a URL that leads to a new event. perform()
 * detects the date, asks destination() for the provider, and builds a Google Calendar address, an
 * application URL, or an event file whose file URL it returns. The application URLs carry only the
 * text, while the file and the Google address also carry the detected start and an end one hour
 * later. Failures move on to the next means: an application URL that does not parse leads to the
 * file, and a file that cannot be written leads to Google. Settings are read at each call, so a
 * changed provider applies at once.
 */
#include "Core/Actions/Builtin/CalendarAction.hpp"

#include <ctime>

#include "Core/Actions/ActionError.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/DateDetector.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"
#include "Core/System/UUID.hpp"

namespace core {

namespace {

// Counted in grapheme clusters after trimming.
constexpr std::size_t kMaxDateTextCharacters = 299;
constexpr auto kEventLength = std::chrono::seconds(3600);
constexpr std::string_view kGoogleCalendarBase = "https://calendar.google.com";

/// CRLF, CR, LF, NEL, LS and PS each become one space.
std::string singleLine(const std::string& title) {
    std::string out;
    out.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        const std::string_view rest = std::string_view(title).substr(i);
        // Tested before the single CR, or the pair would become two spaces; the extra step skips
        // the LF.
        if (rest.starts_with("\r\n")) {
            out += ' ';
            ++i;
        } else if (rest[0] == '\r' || rest[0] == '\n') {
            out += ' ';
        } else if (rest.starts_with("\xC2\x85")) {
            out += ' ';
            ++i;
        } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            out += ' ';
            // LS and PS take three bytes in UTF-8 and NEL takes two. The index must pass the whole
            // sequence, or its remaining bytes would be copied as broken text.
            i += 2;
        } else {
            out += rest[0];
        }
    }
    return out;
}

// Nothing when the joined address does not parse; perform() then goes on to the event file.
std::optional<URL> schemeURL(std::string_view prefix, const std::string& title) {
    return URL::parse(std::string(prefix) + url::percentEncode(title, url::isQueryValueAllowed));
}

}  // namespace

CalendarAction::CalendarAction(SettingsStore& settingsStore, Environment environment)
    : settingsStore_(&settingsStore), environment_(std::move(environment)) {}

std::string CalendarAction::title() const { return L("Add Event"); }

std::vector<ExtensionOption> CalendarAction::actionOptions() const {
    return {ExtensionOption{"provider", L("Calendar Destination"), ExtensionOptionType::multiple, "native",
                            std::vector<std::string>{"native", "busycal", "fantastical", "apple", "google"}}};
}

std::optional<CalendarAction::TimePoint> CalendarAction::detectDate(const std::string& text) const {
    const DateDetector detector(environment_.timeZoneID);
    // Relative dates count from the clock's time at this call. perform() detects again instead of
    // reusing what isEnabled() found, so the two can resolve the same words from different
    // moments.
    const auto match = detector.firstMatch(text, environment_.clock->now());
    if (!match) return std::nullopt;
    return match->date;
}

bool CalendarAction::isEnabled(const ActionContext& context) const {
    const auto trimmed = text::trim(context.selection.text);
    // The length is tested first so that date detection, the heavier step, does not run on a long
    // selection each time enablement is asked.
    if (trimmed.empty() || text::graphemeCount(trimmed) > kMaxDateTextCharacters) return false;
    return detectDate(trimmed).has_value();
}

std::string CalendarAction::destination() const {
    const auto own = settingsStore_->get(SettingKeys::actionOption(id(), "provider", "native"));
    // Lower-cased because perform() compares with lower-case names. An empty value counts as not
    // set and passes the choice on to the global setting.
    if (!own.empty()) return text::lowercasedRoot(own);
    const auto global = settingsStore_->get(SettingKeys::calendarProvider());
    if (!global.empty()) return text::lowercasedRoot(global);
    return "native";
}

std::string CalendarAction::utcStamp(TimePoint time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // gmtime_r fills this local struct, where gmtime would use a shared one, so concurrent calls
    // do not disturb each other. Fractions of a second are dropped; the epoch gives
    // 19700101T000000Z.
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[32];
    const auto length = std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(buffer, length);
}

// Both times are in UTC, so the file needs no time zone definition. The end is computed before
// formatting and crosses midnight correctly: a start of 19700101T233000Z ends at 19700102T003000Z.
std::string CalendarAction::icsText(const std::string& title, TimePoint start) {
    return "BEGIN:VCALENDAR\n"
           "VERSION:2.0\n"
           "PRODID:-//Velloq//NONSGML Event//EN\n"
           "BEGIN:VEVENT\n"
           "SUMMARY:" +
           singleLine(title) +
           "\n"
           "DTSTART:" +
           utcStamp(start) +
           "\n"
           "DTEND:" +
           utcStamp(start + kEventLength) +
           "\n"
           "END:VEVENT\n"
           "END:VCALENDAR";
}

URL CalendarAction::googleCalendarURL(const std::string& title, TimePoint start) {
    const auto query = url::buildQuery({{"action", "TEMPLATE"},
                                        {"text", title},
                                        {"dates", utcStamp(start) + "/" + utcStamp(start + kEventLength)}});
    if (auto url = URL::parse(std::string(kGoogleCalendarBase) + "/calendar/render?" + query)) return *url;
    // Dereferenced without a check, so the base constant must remain an address that URL::parse
    // accepts.
    return *URL::parse(kGoogleCalendarBase);
}

std::optional<std::filesystem::path> CalendarAction::writeEventFile(const std::string& title, TimePoint start) const {
    // Part of a fresh UUID gives each event its own name, so a new one does not replace a file the
    // calendar application may still have to read.
    const auto name = std::string(CalendarAction::icsFilenamePrefix) + makeUUID().substr(0, 8) + ".ics";
    const auto file = environment_.temporaryFolder / name;
    try {
        files::createDirectories(environment_.temporaryFolder);
        // The folder must exist by now. Mode 0600 limits the file to its owner, because it
        // contains the selected text.
        files::atomicWrite(file, icsText(title, start), 0600);
        return file;
    } catch (const std::exception& error) {
        // The exception stops here and becomes an empty result, which lets perform() fall back to
        // the Google address.
        Log::resultHandler().error("Failed to write .ics calendar event: {}", std::string(error.what()));
        return std::nullopt;
    }
}

ActionResult CalendarAction::perform(const ActionContext& context) const {
    const auto title = text::trim(context.selection.text);
    const auto start = detectDate(title);
    if (!start) return result::Failure{Error(std::string(actionErrorDomain), 1, "")};
    const auto chosen = destination();
    if (chosen == "google") return result::OpenURL{googleCalendarURL(title, *start)};
    if (chosen == "busycal") {
        if (auto url = schemeURL("busycalevent://new/", title)) return result::OpenURL{std::move(*url)};
    } else if (chosen == "fantastical") {
        if (auto url = schemeURL("x-fantastical3://parse?sentence=", title)) return result::OpenURL{std::move(*url)};
    }
    // Reached for "native", "apple" and names without a branch above, and also when an application
    // URL could not be built.
    if (const auto file = writeEventFile(title, *start)) return result::OpenURL{URL::fileURL(*file)};
    return result::OpenURL{googleCalendarURL(title, *start)};
}

}  // namespace core
