#include "QuorinAction/BuiltinActions/RevealInFinderAction.hpp"

#include <chrono>
#include <future>

#include <pwd.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/Actions/ActionError.hpp"
#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {
constexpr auto kFileManagerWait = std::chrono::seconds(10);
}  // namespace

namespace {

constexpr std::array<std::pair<char32_t, char32_t>, 7> kDelimiterPairs = {{
    {U'"', U'"'},
    {U'\'', U'\''},
    {U'\u201C', U'\u201D'},
    {U'\u2018', U'\u2019'},
    {U'<', U'>'},
    {U'(', U')'},
    {U'[', U']'},
}};

bool isLeadingStray(char32_t c) {
    return c == U'"' || c == U'\u2018' || c == U'\u201C' || c == U'\'' || c == U'<' || c == U'(' || c == U'[';
}

bool isTrailingStray(char32_t c) {
    return c == U'"' || c == U'\'' || c == U'\u201D' || c == U'\u2019' || c == U')' || c == U'>' || c == U']';
}

bool isTrailingPunctuation(char32_t c) {
    switch (c) {
        case U'.': case U',': case U';': case U':': case U'!': case U'?': case U'"': case U'\'': case U'\u201D':
        case U'\u2019': case U')': case U']': case U'>':
            return true;
        default:
            return false;
    }
}

/// The first scalar of a non-empty text and its length in bytes; U+FFFD for a malformed one.
char32_t firstScalar(std::string_view text, std::size_t& length) {
    int32_t at = 0;
    UChar32 scalar = 0;
    U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), scalar);
    length = static_cast<std::size_t>(at);
    return scalar < 0 ? 0xFFFD : static_cast<char32_t>(scalar);
}

char32_t lastScalar(std::string_view text, std::size_t& length) {
    auto at = static_cast<int32_t>(text.size());
    UChar32 scalar = 0;
    U8_PREV(text.data(), 0, at, scalar);
    length = text.size() - static_cast<std::size_t>(at);
    return scalar < 0 ? 0xFFFD : static_cast<char32_t>(scalar);
}

/// Whether a word, once its opening marks are stripped, could begin with "/", "~" or "file://".
bool mayStartPath(std::string_view word) {
    // Most words fail on their first byte: a path, a file URL or an opening mark (the typographic
    // quotes begin with 0xE2) starts none of them.
    if (word.empty()) return false;
    switch (static_cast<unsigned char>(word.front())) {
        case '/': case '~': case 'f': case '"': case '\'': case '<': case '(': case '[': case 0xE2: break;
        default: return false;
    }
    std::size_t length = 0;
    while (!word.empty() && isLeadingStray(firstScalar(word, length))) word.remove_prefix(length);
    return word.starts_with('/') || word.starts_with('~') || word.starts_with("file://");
}

bool isNumber(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }

std::string home() {
    if (const char* value = std::getenv("HOME"); value && *value) return value;
    if (const auto* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

/// "~" and "~/..." become the home folder, "~name/..." that user's; other text is unchanged.
std::string expandTilde(const std::string& path) {
    if (!path.starts_with('~')) return path;
    const auto slash = path.find('/');
    const auto user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string base;
    if (user.empty()) {
        base = home();
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) base = found->pw_dir;
    }
    if (base.empty()) return path;
    return slash == std::string::npos ? base : base + path.substr(slash);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

std::string RevealInFinderAction::title() const { return core::L("Show in File Manager"); }

std::string RevealInFinderAction::stripDelimiters(std::string_view text) {
    // Only the ends are read: a long selection is not split into scalars.
    auto view = core::text::trimmedView(text);
    for (const auto& [open, close] : kDelimiterPairs) {
        std::size_t firstLength = 0;
        std::size_t lastLength = 0;
        if (view.empty() || firstScalar(view, firstLength) != open || lastScalar(view, lastLength) != close) continue;
        if (firstLength + lastLength > view.size()) continue;  // one character is not a pair
        view = core::text::trimmedView(view.substr(firstLength, view.size() - firstLength - lastLength));
    }
    std::size_t length = 0;
    while (!view.empty() && isLeadingStray(firstScalar(view, length))) view.remove_prefix(length);
    while (!view.empty() && isTrailingStray(lastScalar(view, length))) view.remove_suffix(length);
    return std::string(core::text::trimmedView(view));
}

std::string RevealInFinderAction::stripLineNumbersAndPunctuation(std::string text) {
    auto scalars = core::text::scalars(text);
    while (!scalars.empty() && isTrailingPunctuation(scalars.back())) scalars.pop_back();
    // A line and a column number at most: "file:12:3" loses both, a third group stays.
    for (int round = 0; round < 2; ++round) {
        std::size_t colon = scalars.size();
        for (std::size_t i = scalars.size(); i > 0; --i) {
            if (scalars[i - 1] == U':') {
                colon = i - 1;
                break;
            }
        }
        if (colon == scalars.size() || scalars.size() - colon < 2) break;
        bool numbers = true;
        for (std::size_t i = colon + 1; i < scalars.size(); ++i) numbers = numbers && isNumber(scalars[i]);
        if (!numbers) break;
        scalars.resize(colon);
    }
    return core::text::fromScalars(scalars);
}

bool RevealInFinderAction::isExistingPath(const std::string& path) {
    if (!path.starts_with('/')) return false;
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::optional<std::filesystem::path> RevealInFinderAction::checkSinglePath(std::string_view text) {
    auto path = stripDelimiters(text);
    // Nothing later changes how the text begins: only these can become an absolute path.
    if (!path.starts_with('/') && !path.starts_with('~') && !path.starts_with("file://")) return std::nullopt;
    if (path.starts_with("file://")) {
        const auto url = core::URL::parse(path);
        path = url ? url->path() : path.substr(7);
    }
    path = expandTilde(replaceAll(std::move(path), "\\ ", " "));
    if (isExistingPath(path)) return std::filesystem::path(path);
    path = expandTilde(stripDelimiters(stripLineNumbersAndPunctuation(path)));
    if (isExistingPath(path)) return std::filesystem::path(path);
    return std::nullopt;
}

bool RevealInFinderAction::mayNamePath(std::string_view word) {
    if (!mayStartPath(word)) return false;  // most words: no copy, no decoding
    const auto stripped = stripDelimiters(word);
    return stripped.starts_with('/') || stripped.starts_with('~') || stripped.starts_with("file://");
}

std::optional<std::filesystem::path> RevealInFinderAction::resolvePath(std::string_view text) {
    return resolvePath(text, SelectionWordScan::scan(text));
}

std::optional<std::filesystem::path> RevealInFinderAction::resolvePath(std::string_view text,
                                                                       const SelectionWordScan::Words& words) {
    const auto trimmed = core::text::trimmedView(text);
    if (trimmed.empty()) return std::nullopt;
    if (auto path = checkSinglePath(trimmed)) return path;
    for (const auto& word : words.pathWords) {
        if (auto path = checkSinglePath(stripDelimiters(word.in(text)))) return path;
    }
    return std::nullopt;
}

bool RevealInFinderAction::isEnabled(const core::ActionContext& context) const {
    return resolvePath(context.selection.text, *words_->words(context)).has_value();
}

core::ActionResult RevealInFinderAction::perform(const core::ActionContext& context) const {
    const auto path = resolvePath(context.selection.text, *words_->words(context));
    if (!path) {
        return core::result::Failure{
            core::Error(std::string(core::actionErrorDomain), 1, core::L("No existing file path found in selection."))};
    }
    auto item = path->string();
    while (item.size() > 1 && item.back() == '/') item.pop_back();  // a folder's own parent
    const std::filesystem::path itemPath(item);
    auto folder = core::URL::fileURL(itemPath.has_relative_path() ? itemPath.parent_path() : itemPath);
    if (fileManager_) {
        // Waited for here, on the action's worker: when the file manager cannot show it, the
        // folder is opened as a result, so a failure to open that reaches the user too.
        auto answer = std::make_shared<std::promise<bool>>();
        auto shown = answer->get_future();
        fileManager_->showItem(core::URL::fileURL(itemPath), [answer](bool itemShown) { answer->set_value(itemShown); });
        // No answer in time (never expected: the file manager's call has a time-out of its own)
        // counts as shown, so nothing opens twice.
        if (shown.wait_for(kFileManagerWait) != std::future_status::ready || shown.get()) return core::result::Success{};
        core::Log::coordinator().notice("No file manager showed the item: opening its folder");
    }
    return core::result::OpenURL{folder};
}

}  // namespace app
