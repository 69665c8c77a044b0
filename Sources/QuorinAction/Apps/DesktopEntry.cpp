/*
 * Reads and edits the main group of desktop entry files as plain text, line by line. Parsing fills
 * a map with unescaped values, and the lookups, localised or boolean, all go through that map.
 * Editing does not use the map: it copies the text and swaps or adds one line, so comments, other
 * groups and unknown keys survive. Both walks recognise only the first "[Desktop Entry]" group, so
 * an edited key is the one a later parse finds.
 */
#include "QuorinAction/Apps/DesktopEntry.hpp"

#include <cstdlib>
#include <vector>

#include "Core/System/Files.hpp"

namespace app {

namespace {

constexpr std::uintmax_t kMaximumFileSize = 1024 * 1024;

// Also drops a trailing carriage return, so files with CRLF line ends parse like the others.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Works in one pass, so an escaped backslash never joins the letter after it: the four characters
// `\\nx` give a backslash and "nx", not a line break. Unknown escapes such as `\;` and a lone
// backslash at the end stay as written.
std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    bool found = false;
    bool inEntry = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        // Without a final newline `end` is npos and the whole rest is consumed; otherwise the
        // newline goes too, so each round shortens the text and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // A second group of the same name is skipped like a foreign one, because `found` is
            // already set.
            inEntry = line == "[Desktop Entry]" && !found;
            found = found || inEntry;
            continue;
        }
        if (!inEntry) continue;
        // Only the first '=' splits the line: "Exec=env A=1 app" gives the key "Exec" and the
        // value "env A=1 app". The value is trimmed before it is unescaped, so spaces written as
        // `\s` at its ends are kept.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = std::string(trimmed(line.substr(0, equals)));
        // The first occurrence of a key counts.
        entry.values_.emplace(key, unescape(trimmed(line.substr(equals + 1))));
    }
    if (!found) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const std::filesystem::path& file) {
    if (core::files::itemKind(file) != core::files::ItemKind::regularFile) return std::nullopt;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // The size is checked before the read, so an oversized file is never loaded; exactly 1 MiB
    // still passes.
    if (ec || size > kMaximumFileSize) return std::nullopt;
    const auto text = core::files::readFile(file);
    if (!text) return std::nullopt;
    return parse(*text);
}

std::optional<std::string> DesktopEntry::value(const std::string& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool DesktopEntry::boolean(const std::string& key) const { return value(key) == "true"; }

std::optional<std::string> DesktopEntry::localizedValue(const std::string& key, std::string_view locale) const {
    std::string_view rest = locale;
    std::string_view modifier;
    // The modifier is cut off before the encoding, since it stands last and cutting at the dot
    // first would lose it. "sr_RS.UTF-8@latin" gives "latin", "sr" and "RS", and so the candidates
    // sr_RS@latin, sr_RS, sr@latin and sr.
    if (const auto at = rest.find('@'); at != std::string_view::npos) {
        modifier = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    if (const auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
    std::string_view language = rest;
    std::string_view country;
    if (const auto underscore = rest.find('_'); underscore != std::string_view::npos) {
        language = rest.substr(0, underscore);
        country = rest.substr(underscore + 1);
    }
    std::vector<std::string> candidates;
    // "C" and "POSIX" name no language, so they add no candidates and the plain key answers.
    if (!language.empty() && language != "C" && language != "POSIX") {
        const std::string lang(language);
        if (!country.empty() && !modifier.empty()) candidates.push_back(lang + "_" + std::string(country) + "@" + std::string(modifier));
        if (!country.empty()) candidates.push_back(lang + "_" + std::string(country));
        if (!modifier.empty()) candidates.push_back(lang + "@" + std::string(modifier));
        candidates.push_back(lang);
    }
    for (const auto& candidate : candidates) {
        if (auto found = value(key + "[" + candidate + "]")) return found;
    }
    return value(key);
}

std::string DesktopEntry::currentMessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // A variable that is set but empty counts as unset, and the next one is asked.
        if (const char* value = std::getenv(name); value && *value) return value;
    }
    return "C";
}

// "/opt/My App/50%" becomes "/opt/My App/50%%" inside double quotes. This is only the quoting of
// Exec; the file's own string escapes come on top when replacingValue() writes the value, which
// doubles the backslashes added here.
std::string DesktopEntry::execProgram(const std::filesystem::path& program) {
    const auto path = program.string();
    if (path.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos) return path;
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A literal percent sign is written doubled.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string DesktopEntry::replacingValue(std::string_view text, std::string_view key, std::string_view value) {
    const std::string line = std::string(key) + "=" + escape(value);
    std::string out;
    bool inEntry = false;
    bool done = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto current = trimmed(raw);
        if (!current.empty() && current.front() == '[') {
            // The key goes last in the group that lacked it.
            if (inEntry && !done) out += line + "\n";
            // Leaving the group ends the work even if the key was just added, so a later group of
            // the same name is not edited.
            done = done || inEntry;
            inEntry = current == "[Desktop Entry]" && !done;
        } else if (inEntry && !done) {
            const auto equals = current.find('=');
            if (equals != std::string_view::npos && trimmed(current.substr(0, equals)) == key) {
                out += line + "\n";
                // Further lines with the same key are copied unchanged; parse() ignores them
                // because the first one counts.
                done = true;
                continue;
            }
        }
        // The untrimmed line is copied, which keeps indentation and carriage returns. A last line
        // without a newline gains one.
        out += raw;
        out += '\n';
    }
    // The group ran to the end of the text, so no following header triggered the addition. A text
    // without the group gets no key at all.
    if (inEntry && !done) out += line + "\n";
    return out;
}

std::string DesktopEntry::escape(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace app
