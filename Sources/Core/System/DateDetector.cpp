/*
 * Finds the first English date or time expression in a text and turns it into a moment. A quick
 * look at the characters rules out texts that can hold none; then `Scanner` runs its regular
 * expressions over the whole text and collects candidates, asking `Resolver` for calendar
 * arithmetic in the chosen time zone. `firstMatch` orders the candidates, drops overlapping ones
 * and joins a day to a clock time beside it. The resolver and scanner live for one call, so
 * "today" stays the same throughout it.
 */
#include "Core/System/DateDetector.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Core/System/IcuString.hpp"
#include "Core/System/Regex.hpp"
#include "Core/System/RegexLiteralSearch.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace {

using TimePoint = DateDetector::TimePoint;

struct Day {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    // The hour used when no clock time stands beside the day: noon, or 20 for "tonight".
    int defaultHour = 12;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
};

/// One expression found in the text.
struct Candidate {
    // Tells which field below counts: `day` for a date, `clock` for a time, `moment` for a moment;
    // the others keep their defaults. `begin` and `end` are byte offsets into the text, `end`
    // exclusive.
    enum class Kind { date, time, moment } kind = Kind::date;
    std::size_t begin = 0;
    std::size_t end = 0;
    Day day;
    TimeOfDay clock;
    TimePoint moment;
};

// The parentheses capture, so the month takes a place in the numbering of any pattern built around
// this one.
constexpr std::string_view kMonthPattern =
    "(january|february|march|april|may|june|july|august|september|october|november|december|"
    "jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec)\\.?";

// The index is the weekday number `Resolver::weekday` uses, so the order must start with Sunday.
constexpr std::array<std::string_view, 7> kWeekdays = {"sunday",   "monday", "tuesday", "wednesday",
                                                       "thursday", "friday", "saturday"};

// The first three letters decide, so "sep", "sept" and "september" all give 9. An unknown name
// gives 0, which `Resolver::at` rejects as a month.
int monthNumber(const std::string& name) {
    static constexpr std::array<std::string_view, 12> prefixes = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    const auto lower = text::lowercasedRoot(name);
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        if (lower.starts_with(prefixes[i])) return static_cast<int>(i) + 1;
    }
    return 0;
}

// Gives -1 for an empty string or a character other than 0-9, which `\d` can match in other
// scripts.
int number(const std::string& digits) {
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        // Checked at each digit, so the value never passes 1,000,009 and cannot overflow.
        if (value > 100000) return -1;
    }
    return digits.empty() ? -1 : value;
}

std::optional<Regex> regex(std::string_view pattern) {
    return Regex::cached(pattern, RegexOptions{.caseInsensitive = true});
}

/// Days and moments in the time zone. Its calendar is made at the first question: most texts
/// hold no date at all, and a calendar loads the zone's rules and the calendar's data.
class Resolver {
  public:
    Resolver(std::string zoneID, TimePoint now)
        : zoneID_(std::move(zoneID)),
          nowMillis_(static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count())) {}

    // Asking for the calendar first matters: making it is what fills `today_` and `weekday_`.
    const Day& today() {
        calendar();
        return today_;
    }
    int weekday() {
        calendar();
        return weekday_;
    }
    TimePoint now() const { return fromMillis(nowMillis_); }

    /// Today moved by days or months.
    Day shifted(int days, int months = 0) {
        auto& calendar = this->calendar();
        UErrorCode status = U_ZERO_ERROR;
        // Back to now on each call, since `at` and earlier shifts leave the calendar on another
        // day.
        calendar.setTime(nowMillis_, status);
        // ICU pins the day to the length of the new month: 31 January plus one month is the last
        // day of February.
        if (months) calendar.add(UCAL_MONTH, months, status);
        if (days) calendar.add(UCAL_DATE, days, status);
        return current();
    }

    /// The moment of a day at a clock time; nothing when the day does not exist.
    std::optional<TimePoint> at(const Day& day, const TimeOfDay& clock) {
        // Also stops what failed to parse: a month of 0 or a number of -1.
        if (day.month < 1 || day.month > 12 || day.day < 1 || day.day > 31 || day.year < 1 || day.year > 9999) {
            return std::nullopt;
        }
        auto& calendar = this->calendar();
        UErrorCode status = U_ZERO_ERROR;
        // Drops the fields of the previous use, milliseconds included, so that only those set
        // below count.
        calendar.clear();
        // When strict, the calendar fails on 31 April instead of rolling over to 1 May. Leniency
        // is restored before any return, because `shifted` uses the same calendar.
        calendar.setLenient(false);
        // ICU counts months from 0.
        calendar.set(day.year, day.month - 1, day.day, clock.hour, clock.minute, 0);
        const UDate millis = calendar.getTime(status);
        calendar.setLenient(true);
        if (U_FAILURE(status)) return std::nullopt;
        return fromMillis(millis);
    }

    bool isBeforeToday(const Day& day) {
        const auto& today = this->today();
        return std::tie(day.year, day.month, day.day) < std::tie(today.year, today.month, today.day);
    }

  private:
    static TimePoint fromMillis(UDate millis) {
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
            std::chrono::milliseconds(static_cast<std::int64_t>(millis))));
    }

    icu::GregorianCalendar& calendar() {
        if (!calendar_) {
            // An empty ID means the system's default zone.
            std::unique_ptr<icu::TimeZone> zone(zoneID_.empty() ? icu::TimeZone::createDefault()
                                                                : icu::TimeZone::createTimeZone(zoneID_.c_str()));
            UErrorCode status = U_ZERO_ERROR;
            // The calendar takes ownership of the zone, hence the `release`.
            calendar_ = std::make_unique<icu::GregorianCalendar>(zone.release(), icu::Locale::getRoot(), status);
            calendar_->setTime(nowMillis_, status);
            today_ = current();
            weekday_ = calendar_->get(UCAL_DAY_OF_WEEK, status) - 1;  // 0 = Sunday
        }
        return *calendar_;
    }

    // Reads `calendar_` directly: `calendar()` itself calls this while setting up, so the pointer
    // must already be set.
    Day current() {
        UErrorCode status = U_ZERO_ERROR;
        Day day;
        day.year = calendar_->get(UCAL_YEAR, status);
        day.month = calendar_->get(UCAL_MONTH, status) + 1;
        day.day = calendar_->get(UCAL_DATE, status);
        return day;
    }

    std::string zoneID_;
    std::unique_ptr<icu::GregorianCalendar> calendar_;
    UDate nowMillis_ = 0;
    // This and `weekday_` hold nothing meaningful until `calendar_` exists.
    Day today_;
    int weekday_ = 0;
};

// Gathers candidates pattern by pattern, so `found_` is neither in text order nor free of
// overlaps; `firstMatch` sorts that out. The text and the resolver are only referred to and must
// outlive the scanner.
class Scanner {
  public:
    Scanner(std::string_view text, Resolver& resolver) : text_(text), resolver_(resolver) {}

    std::vector<Candidate> scan() {
        absoluteDates();
        relativeDays();
        times();
        relativeMoments();
        // Moves the list out, so a scanner is good for one scan.
        return std::move(found_);
    }

  private:
    void each(std::string_view pattern, const std::function<void(const Regex::Match&)>& handle) {
        const auto compiled = regex(pattern);
        // A pattern that does not compile simply finds nothing.
        if (!compiled) return;
        for (const auto& match : compiled->allMatches(text_)) handle(match);
    }

    void addDay(const Regex::Match& match, const Day& day) {
        // Reject days that do not exist (31 April).
        if (!resolver_.at(day, {})) return;
        Candidate candidate;
        candidate.kind = Candidate::Kind::date;
        candidate.begin = match.begin;
        candidate.end = match.end;
        candidate.day = day;
        found_.push_back(candidate);
    }

    void addClock(const Regex::Match& match, int hour, int minute) {
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return;
        Candidate candidate;
        candidate.kind = Candidate::Kind::time;
        candidate.begin = match.begin;
        candidate.end = match.end;
        candidate.clock = {hour, minute};
        found_.push_back(candidate);
    }

    /// A year given with two digits is in this century; a day without a year is the next one
    /// to come.
    Day withYear(int year, int month, int day) {
        if (year >= 0 && year < 100) year += 2000;
        Day result{year, month, day};
        // A negative year stands for none given. If today is 10 March, "5 March" falls in the next
        // year while "10 March" stays in this one, as today is not before itself.
        if (year < 0) {
            result.year = resolver_.today().year;
            if (resolver_.isBeforeToday(result)) ++result.year;
        }
        return result;
    }

    void absoluteDates() {
        each("\\b(\\d{4})-(\\d{1,2})-(\\d{1,2})\\b", [&](const Regex::Match& m) {
            addDay(m, withYear(number(m.captures[0]), number(m.captures[1]), number(m.captures[2])));
        });
        // Slashed dates are ambiguous, so the country of the default locale decides: "3/4/25" is 4
        // March 2025 for the US and 3 April 2025 elsewhere.
        const bool monthFirst = std::string_view(icu::Locale::getDefault().getCountry()) == "US";
        each("\\b(\\d{1,2})/(\\d{1,2})/(\\d{4}|\\d{2})\\b", [&](const Regex::Match& m) {
            const int first = number(m.captures[0]);
            const int second = number(m.captures[1]);
            const int year = number(m.captures[2]);
            addDay(m, monthFirst ? withYear(year, first, second) : withYear(year, second, first));
        });
        // Dotted dates put the day first in every locale: "3.4.2025" is 3 April.
        each("\\b(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}|\\d{2})\\b", [&](const Regex::Match& m) {
            addDay(m, withYear(number(m.captures[2]), number(m.captures[1]), number(m.captures[0])));
        });
        const std::string month(kMonthPattern);
        // The end is a lookahead rather than `\b`, which would not hold between the dot of "5
        // Jan." and a space. It also keeps "5 marbles" from reading as 5 March.
        each("\\b(\\d{1,2})(?:st|nd|rd|th)?\\s+(?:of\\s+)?" + month + "(?:,?\\s+(\\d{4}))?(?![\\p{L}\\d])",
             [&](const Regex::Match& m) {
                 // The month's own group is capture 1 here. A missing year is an empty capture,
                 // passed on as -1.
                 addDay(m, withYear(m.captures[2].empty() ? -1 : number(m.captures[2]), monthNumber(m.captures[1]),
                                    number(m.captures[0])));
             });
        // With the month first it is capture 0 and the day capture 1. The lookahead keeps "May
        // 2025" from reading as 20 May, since a digit follows the "20".
        each("\\b" + month + "\\s+(\\d{1,2})(?:st|nd|rd|th)?(?:,?\\s+(\\d{4}))?(?![\\p{L}\\d])",
             [&](const Regex::Match& m) {
                 addDay(m, withYear(m.captures[2].empty() ? -1 : number(m.captures[2]), monthNumber(m.captures[0]),
                                    number(m.captures[1])));
             });
    }

    void relativeDays() {
        each("\\b(?:the\\s+)?(today|tonight|tomorrow|day\\s+after\\s+tomorrow|yesterday)\\b",
             [&](const Regex::Match& m) {
                 const auto word = text::lowercasedRoot(m.captures[0]);
                 int offset = 0;
                 if (word == "tomorrow") offset = 1;
                 // The words may stand apart by any white space, so only the start is compared.
                 if (word.starts_with("day")) offset = 2;
                 if (word == "yesterday") offset = -1;
                 // "today" and "tonight" keep the offset 0 and differ only in the default hour.
                 auto day = resolver_.shifted(offset);
                 if (word == "tonight") day.defaultHour = 20;
                 addDay(m, day);
             });
        each("\\bnext\\s+(week|month|year)\\b", [&](const Regex::Match& m) {
            const auto unit = text::lowercasedRoot(m.captures[0]);
            // "next week" is seven days from today, not the coming Monday; a year is moved as 12
            // months.
            addDay(m, unit == "week" ? resolver_.shifted(7) : resolver_.shifted(0, unit == "month" ? 1 : 12));
        });
        each("\\b(?:(next|this)\\s+)?(sunday|monday|tuesday|wednesday|thursday|friday|saturday)\\b",
             [&](const Regex::Match& m) {
                 const auto name = text::lowercasedRoot(m.captures[1]);
                 const int target = static_cast<int>(std::find(kWeekdays.begin(), kWeekdays.end(), name) - kWeekdays.begin());
                 // Days ahead to the weekday, 0 to 6; the added 7 keeps the remainder from going
                 // negative. On a Wednesday (3), "monday" (1) gives (1 - 3 + 7) % 7 = 5.
                 int offset = (target - resolver_.weekday() + 7) % 7;
                 // "next" matters only when today is that weekday: on a Wednesday, "next
                 // wednesday" is 7 days ahead, but "next friday" is 2, the same as "friday".
                 if (offset == 0 && text::lowercasedRoot(m.captures[0]) == "next") offset = 7;
                 addDay(m, resolver_.shifted(offset));
             });
        each("\\bin\\s+(\\d{1,3})\\s+(days?|weeks?)\\b", [&](const Regex::Match& m) {
            const int count = number(m.captures[0]);
            addDay(m, resolver_.shifted(text::lowercasedRoot(m.captures[1]).starts_with("week") ? count * 7 : count));
        });
    }

    void times() {
        each("\\b(\\d{1,2})(?::(\\d{2}))?\\s*([ap])\\.?\\s?m\\b\\.?", [&](const Regex::Match& m) {
            int hour = number(m.captures[0]);
            const int minute = m.captures[1].empty() ? 0 : number(m.captures[1]);
            if (hour < 1 || hour > 12) return;
            const bool pm = text::lowercasedRoot(m.captures[2]) == "p";
            // The remainder turns 12 into 0 before the half day is added: 12 am is 0, 12 pm is 12
            // and 3 pm is 15.
            hour = hour % 12 + (pm ? 12 : 0);
            addClock(m, hour, minute);
        });
        // Also finds the "3:30" in "3:30 pm", as 03:30; `firstMatch` then keeps the longer
        // candidate from the pattern above. Seconds are matched, so they lie inside the range, but
        // their value is dropped.
        each("\\b([01]?\\d|2[0-3]):([0-5]\\d)(?::[0-5]\\d)?\\b", [&](const Regex::Match& m) {
            addClock(m, number(m.captures[0]), number(m.captures[1]));
        });
        each("\\b(noon|midday|midnight)\\b", [&](const Regex::Match& m) {
            addClock(m, text::lowercasedRoot(m.captures[0]) == "midnight" ? 0 : 12, 0);
        });
    }

    void relativeMoments() {
        each("\\bin\\s+(\\d{1,4})\\s+(minutes?|mins?|hours?|hrs?)\\b", [&](const Regex::Match& m) {
            const auto count = number(m.captures[0]);
            const bool hours = text::lowercasedRoot(m.captures[1]).starts_with("h");
            Candidate candidate;
            candidate.kind = Candidate::Kind::moment;
            candidate.begin = m.begin;
            candidate.end = m.end;
            // Counted from the exact present instant, seconds included, without the calendar: "in
            // 2 hours" adds 120 minutes.
            candidate.moment = resolver_.now() + std::chrono::minutes(hours ? count * 60 : count);
            found_.push_back(candidate);
        });
    }

    std::string_view text_;
    Resolver& resolver_;
    std::vector<Candidate> found_;
};

/// Whether any expression can stand in the text. Each holds a digit or one of a few words ("day"
/// stands in today, yesterday, midday and the weekdays), and most selections hold neither: their
/// answer then costs no search, nor the regex engine's code and tables the searches bring in.
/// The words are compared as the searches compare them, ignoring case; a character beyond ASCII
/// that is a digit to them (`\d`) or can match an ASCII letter (ſ, K, ligatures) leaves the
/// answer to the searches.
bool mayHoldExpression(std::string_view text) {
    // A new pattern that can match without a digit needs one of its words here, or its texts never
    // reach the scanner.
    static constexpr std::array<std::string_view, 6> kWords = {"day", "tonight", "tomorrow", "next", "noon", "midnight"};
    // The ICU macros below index with 32 bits, so a longer text goes straight to the searches.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string lowered;
    lowered.reserve(text.size());
    for (int32_t at = 0; at < length;) {
        const uint8_t byte = bytes[at];
        if (byte < 0x80) {
            if (byte >= '0' && byte <= '9') return true;
            lowered.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : static_cast<char>(byte));
            ++at;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        // Ill-formed UTF-8 gives a negative `c`, which counts as neither digit nor letter;
        // `U8_NEXT` has already moved past it.
        if (c >= 0 && (u_charType(c) == U_DECIMAL_DIGIT_NUMBER || RegexLiteralSearch::foldingHasAscii(c))) return true;
        lowered.push_back('\0');  // matches no letter of the words
    }
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

/// Only words that tie a date to a time lie between the two.
bool isConnector(std::string_view gap) {
    // At most one connecting word, with white space and commas around it; an empty gap passes too.
    // "tomorrow, at 5 pm" joins, "tomorrow or 5 pm" does not.
    const auto pattern = regex("^[\\s,]*(?:(?:at|@|on|from|around|by|-)[\\s,]*)?$");
    return pattern && pattern->matches(gap);
}

}  // namespace

DateDetector::DateDetector(std::string timeZoneID) : timeZoneID_(std::move(timeZoneID)) {}

std::optional<DateDetector::Match> DateDetector::firstMatch(std::string_view text, TimePoint now) const {
    if (!mayHoldExpression(text)) return std::nullopt;
    Resolver resolver(timeZoneID_, now);
    auto candidates = Scanner(text, resolver).scan();
    // Earlier first; of two starting together the longer; then drop those that overlap a kept one.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        return a.end > b.end;
    });
    std::vector<Candidate> kept;
    for (const auto& candidate : candidates) {
        // Kept candidates do not overlap and are in text order, so comparing with the last one is
        // enough.
        if (!kept.empty() && candidate.begin < kept.back().end) continue;
        kept.push_back(candidate);
    }
    // The first candidate that yields a moment wins; one whose day and time make none is passed
    // over for the next.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto& first = kept[i];
        if (first.kind == Candidate::Kind::moment) return Match{first.moment, first.begin, first.end};
        const Candidate* partner = nullptr;
        // Only the next kept candidate can be the partner, in either order: "tomorrow at 5 pm" and
        // "5 pm tomorrow" both join.
        if (i + 1 < kept.size()) {
            const auto& next = kept[i + 1];
            const bool complements = (first.kind == Candidate::Kind::date && next.kind == Candidate::Kind::time) ||
                                     (first.kind == Candidate::Kind::time && next.kind == Candidate::Kind::date);
            if (complements && isConnector(text.substr(first.end, next.begin - first.end))) partner = &next;
        }
        // One of these two is `first`; the other is the partner, or null when the expression
        // stands alone.
        const Candidate* dayOf = first.kind == Candidate::Kind::date ? &first : partner;
        const Candidate* clockOf = first.kind == Candidate::Kind::time ? &first : partner;
        // A time alone falls on today, even when that hour has passed; a day alone takes its
        // default hour.
        const Day day = dayOf ? dayOf->day : resolver.today();
        const TimeOfDay clock = clockOf ? clockOf->clock : TimeOfDay{day.defaultHour, 0};
        if (const auto moment = resolver.at(day, clock)) {
            // With a partner the range spans both expressions and the words between them.
            return Match{*moment, first.begin, partner ? partner->end : first.end};
        }
    }
    return std::nullopt;
}

}  // namespace core
