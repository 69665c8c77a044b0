/*
 * Makes the About page's time and channel texts and turns release notes into styled runs. The
 * notes parser walks the text once from left to right, and each recognised marker moves the index
 * past itself. A marker that never closes falls through to the end of the loop and is kept as a
 * plain character. Link targets pass through isAllowed() before they reach a run, so a run's link
 * is either https or absent.
 */
#include "QuorinAction/UI/Preferences/Model/AboutPageModel.hpp"

#include <cctype>

#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"

namespace app {

namespace {

std::string agoCount(std::string_view suffixKey, long long value) {
    return QuorinKitStrings::format(core::L(suffixKey), {std::to_string(value)});
}

/// Builds the runs of one pass: text goes into the open run until its look changes.
class NotesRunBuilder {
public:
    void text(std::string_view piece) {
        if (piece.empty()) return;
        // Neighbouring pieces with the same look share one run. Links and code spans are closed
        // units, so text after them starts a new run even when the emphasis is the same.
        if (runs_.empty() || runs_.back().link || runs_.back().strong != strong || runs_.back().emphasis != emphasis ||
            runs_.back().code) {
            runs_.emplace_back(std::string(), std::nullopt, strong, emphasis);
        }
        runs_.back().text += piece;
    }
    /// A link or code span; a link that was dropped is plain text like its neighbours.
    void special(ReleaseNotesSanitizer::Run run) {
        // A link whose target was refused arrives here without one and is merged into the
        // surrounding text.
        if (run.link || run.code) return runs_.push_back(std::move(run));
        text(run.text);
    }
    std::vector<ReleaseNotesSanitizer::Run> take() { return std::move(runs_); }

    // The look of the text added next; the parser flips these two directly.
    bool strong = false;
    bool emphasis = false;

private:
    std::vector<ReleaseNotesSanitizer::Run> runs_;
};

// The cast matters because ispunct is undefined for negative values, which bytes of non-ASCII text
// can be.
bool isNotesEscapable(char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; }

/// The text of a link's label with backslash escapes resolved.
std::string notesUnescaped(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips the backslash and keeps the character after it, so "a\*b" becomes "a*b". A
        // backslash before a letter or at the end stays.
        if (text[i] == '\\' && i + 1 < text.size() && isNotesEscapable(text[i + 1])) ++i;
        result += text[i];
    }
    return result;
}

/// The notesDestination of "(url "title")": the first word, without angle brackets.
std::string notesDestination(std::string_view inside) {
    const auto start = inside.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) return {};
    inside.remove_prefix(start);
    if (inside.starts_with('<')) {
        const auto end = inside.find('>');
        // From "<a b> title" this takes "a b", the one form in which a target may hold spaces.
        // Without a closing bracket it takes the rest.
        return std::string(inside.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    return std::string(inside.substr(0, inside.find_first_of(" \t\n")));
}

std::optional<std::string> notesAllowedLink(const std::string& url) {
    return ReleaseNotesSanitizer::isAllowed(url) ? std::optional(url) : std::nullopt;
}

}  // namespace

std::string AboutPageModel::shortTimeAgo(TimePoint date, TimePoint now, const MonthDayFormat& monthDay) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - date).count();
    // A date in the future gives a negative count and also lands here.
    if (seconds <= 59) return core::L("just now");
    if (seconds < 3'600) return agoCount("%@m ago", seconds / 60);
    if (seconds < 86'400) return agoCount("%@h ago", seconds / 3'600);
    // Goes by elapsed time, not by the calendar: anything from 24 to just under 48 hours. 90,000
    // seconds is 25 hours and reads "yesterday", while 172,800 is the first to read "2d ago".
    if (seconds < 172'800) return core::L("yesterday");
    if (seconds < 604'800) return agoCount("%@d ago", seconds / 86'400);
    return monthDay(date);
}

std::optional<std::string> AboutPageModel::channelSubtitle(core::UpdateChannel channel, std::optional<TimePoint> lastCheck,
                                                           TimePoint now, const MonthDayFormat& monthDay) {
    if (channel == core::UpdateChannel::beta) return core::L("Beta builds include features that are still being tested.");
    // Off the beta channel, a row that was never checked has no subtitle.
    if (!lastCheck) return std::nullopt;
    return QuorinKitStrings::format(core::L("Last checked %@"), {shortTimeAgo(*lastCheck, now, monthDay)});
}

bool ReleaseNotesSanitizer::isAllowed(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    // Compares everything before the first colon, so "HTTPS:" passes, while a longer scheme that
    // merely begins with https or a leading space does not.
    return core::text::lowercased(url.substr(0, colon)) == "https";
}

std::vector<ReleaseNotesSanitizer::Run> ReleaseNotesSanitizer::attributedNotes(std::string_view notes) {
    if (!core::text::isValidUTF8(notes)) return {Run(std::string(notes))};
    NotesRunBuilder out;
    std::size_t i = 0;
    const auto rest = [&](std::size_t from) { return notes.substr(from); };
    // Each case below either consumes its whole construct and continues, or falls through to the
    // single-byte step at the end, so the index always advances.
    while (i < notes.size()) {
        const char c = notes[i];
        // Tested before the markers so that an escaped one is plain text and opens nothing.
        if (c == '\\' && i + 1 < notes.size() && isNotesEscapable(notes[i + 1])) {
            out.text(notes.substr(i + 1, 1));
            i += 2;
            continue;
        }
        if (c == '`') {
            const auto close = notes.find('`', i + 1);
            if (close != std::string_view::npos) {
                // The content is taken as written, so stars, brackets and backslashes inside code
                // keep no special meaning.
                out.special(Run(std::string(notes.substr(i + 1, close - i - 1)), std::nullopt, false, false, true));
                i = close + 1;
                continue;
            }
        }
        if (c == '[') {
            // "[label](notesDestination)"; anything else is plain text.
            const auto labelEnd = notes.find("](", i + 1);
            const auto newline = notes.find("\n\n", i + 1);
            // A blank line ends the search for a label. When there is none, newline is npos, the
            // largest value, and the comparison holds.
            if (labelEnd != std::string_view::npos && labelEnd < newline) {
                const auto close = notes.find(')', labelEnd + 2);
                if (close != std::string_view::npos) {
                    // In "[ab](cd)" labelEnd is 3 and close is 7, so the target is the 7 - 3 - 2 =
                    // 2 characters from 5, and parsing resumes at 8.
                    const std::string url = notesDestination(notes.substr(labelEnd + 2, close - labelEnd - 2));
                    out.special(Run(notesUnescaped(notes.substr(i + 1, labelEnd - i - 1)), notesAllowedLink(url), out.strong,
                                    out.emphasis));
                    i = close + 1;
                    continue;
                }
            }
        }
        if (c == '<') {
            // An autolink "<scheme:address>".
            const auto close = notes.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view inside = notes.substr(i + 1, close - i - 1);
                const auto colon = inside.find(':');
                // Needs a non-empty scheme and no white space or second bracket, so a comparison
                // such as "a < b" stays text. A refused address still loses its angle brackets and
                // shows as plain text.
                if (colon != std::string_view::npos && colon > 0 && inside.find_first_of(" \t\n<") == std::string_view::npos) {
                    out.special(Run(std::string(inside), notesAllowedLink(std::string(inside))));
                    i = close + 1;
                    continue;
                }
            }
        }
        if (c == '*') {
            // The double marker is tested first, or "**" would be read as two single stars.
            const bool isDouble = rest(i).starts_with("**");
            const std::string_view marker = isDouble ? "**" : "*";
            bool& flag = isDouble ? out.strong : out.emphasis;
            // Opens only when it closes later, so a lone star stays a star.
            if (flag || notes.find(marker, i + marker.size()) != std::string_view::npos) {
                flag = !flag;
                i += marker.size();
                continue;
            }
        }
        // Copying byte by byte keeps UTF-8 whole: the markers are all ASCII, so none can match
        // inside a longer character and split it between runs.
        out.text(notes.substr(i, 1));
        ++i;
    }
    return out.take();
}

}  // namespace app
