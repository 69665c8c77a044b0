/*
 * Turns an icon text into something to draw by trying its forms in a fixed order: symbol(...),
 * custom:, absolute path, file URL, web URL, image file name, and at last a bare symbol name.
 * Blank text and refused custom names or paths end as the plus symbol, while a refused image name
 * becomes a symbol of that name. Relative file names must stay inside their folder before fileIcon
 * looks at what they name.
 */
#include "Core/Actions/ActionIcon.hpp"

#include "Core/System/Files.hpp"
#include "Core/System/Text.hpp"

namespace core {
namespace {

ActionIcon plus() { return ActionIcon::symbol(std::string(ActionIcon::defaultIconSymbol)); }

// The file as an icon. An icon file is read to draw it, so a path that names anything but a
// regular file (a device, a pipe, a folder) gives nothing; one that names nothing yet is kept.
std::optional<ActionIcon> fileIcon(std::filesystem::path path) {
    if (files::itemKind(path) == files::ItemKind::other) return std::nullopt;
    return ActionIcon::local(std::move(path));
}

// Takes the text together with its last path component: "a/b.png" has the acceptable name "b.png"
// but is refused for the slash in the text.
bool isPlainName(const std::string& text, const std::string& name) {
    return !name.empty() && name != "." && name != ".." && text.find('/') == std::string::npos;
}

// A file in the custom-icons folder, or nothing when the name cannot stay inside it.
std::optional<ActionIcon> customIcon(const std::string& text, const std::filesystem::path& folder) {
    const std::string name = files::lastPathComponent(text);
    if (!isPlainName(text, name)) return std::nullopt;
    const auto candidate = folder / name;
    if (!files::isWithin(candidate, folder)) return std::nullopt;
    return fileIcon(candidate);
}

bool hasImageSuffix(const std::string& text) {
    const std::string lower = text::lowercasedRoot(text);
    for (std::string_view suffix : ActionIcon::imageExtensions) {
        if (text::endsWith(lower, suffix)) return true;
    }
    return false;
}

}  // namespace

ActionIcon ActionIcon::resolve(const std::optional<std::string>& text,
                               const std::filesystem::path& customIconsDirectory,
                               const std::optional<std::filesystem::path>& base) {
    if (!text) return plus();
    const std::string s = text::trim(*text);
    if (s.empty()) return plus();

    if (text::startsWith(s, symbolPrefix) && text::endsWith(s, symbolSuffix)) {
        // For "symbol(star)" the prefix takes 7 characters and the suffix 1, so 12 - 7 - 1 = 4
        // characters from position 7 give "star".
        return symbol(s.substr(symbolPrefix.size(),
                               s.size() - symbolPrefix.size() - symbolSuffix.size()));
    }
    if (text::startsWith(s, customIconPrefix)) {
        const std::string rest = text::trim(std::string_view(s).substr(customIconPrefix.size()));
        return customIcon(rest, customIconsDirectory).value_or(plus());
    }
    if (s.front() == '/') return fileIcon(std::filesystem::path(s)).value_or(plus());
    if (text::startsWith(s, "file://")) {
        // A URL that does not parse falls through to the later forms instead of returning here.
        if (const auto parsed = URL::parse(s)) return fileIcon(parsed->filePath()).value_or(plus());
    }
    if (text::startsWith(s, "http://") || text::startsWith(s, "https://")) {
        if (const auto parsed = URL::parse(s)) return url(*parsed);
    }
    if (hasImageSuffix(s)) {
        // With a base the custom-icons folder is not tried, even when the base refuses the name.
        if (base) {
            const auto candidate = *base / s;
            if (files::isWithin(candidate, *base)) return fileIcon(candidate).value_or(symbol(s));
            return symbol(s);
        }
        return customIcon(s, customIconsDirectory).value_or(symbol(s));
    }
    return symbol(s);
}

std::optional<std::string> ActionIcon::symbolName() const {
    if (const auto* symbol = std::get_if<Symbol>(&value)) return symbol->name;
    return std::nullopt;
}

}  // namespace core
