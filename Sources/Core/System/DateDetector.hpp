#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core {

/// Finds the first date or date-and-time expression in English text: absolute dates ("5 May
/// 2025", "May 5th, 2025", "2025-05-05", "05/05/2025", "5.5.2025"), times ("3pm", "3:30 p.m.",
/// "14:30", "noon"), relative days ("today", "tonight", "tomorrow", "the day after tomorrow",
/// "yesterday", "Friday", "next Friday", "next week", "next month", "in 3 days") and relative
/// moments ("in 2 hours", "in 30 minutes"). A date and a time next to each other ("tomorrow at
/// 1pm", "3pm on Friday") form one moment. Everything resolves against a given moment in one
/// time zone; a date without a time is taken at noon, "tonight" at 20:00, and a time without a
/// date today. Stateless apart from its zone; any thread.
class DateDetector {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Match {
        TimePoint date;
        std::size_t begin = 0;  // UTF-8 byte range of the expression in the text
        std::size_t end = 0;
    };

    /// `timeZoneID` is an IANA zone such as "Europe/Berlin"; empty: the system's zone.
    explicit DateDetector(std::string timeZoneID = {});

    std::optional<Match> firstMatch(std::string_view text, TimePoint now) const;

  private:
    std::string timeZoneID_;
};

}  // namespace core
