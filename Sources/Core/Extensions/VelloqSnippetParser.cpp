/*
 * Turns a short commented text into a one-action manifest and then into an action.
 * parseSnippetMetadata first asks isSnippetText whether the text qualifies, then walks the lines
 * once, filling values with the text beside each key and blocks with the lines that follow it, and
 * finally picks title, identifier and either a URL or code. makeAction offers the result to the
 * factory, if there is one, and otherwise builds a URL or shell action itself. Failures come back
 * as an empty optional or a null pointer.
 */
#include "Core/Extensions/VelloqSnippetParser.hpp"

#include <unicode/uchar.h>

#include <array>
#include <map>
#include <vector>

#include "Core/Actions/URLTemplateAction.hpp"
#include "Core/Extensions/HeaderText.hpp"
#include "Core/System/Text.hpp"

namespace core {

namespace {

using headerText::trimHorizontal;

struct KnownKey {
    std::string_view name;
    bool continues;  // may go on over the following lines
};

constexpr std::array<KnownKey, 12> kKnownKeys = {{
    {"title", false},
    {"name", false},
    {"icon", false},
    {"identifier", false},
    {"id", false},
    {"url", true},
    {"javascript", true},
    {"js", true},
    {"applescript", true},
    {"shell script", true},
    {"sh", true},
    {"shell", true},
}};

const KnownKey* knownKey(std::string_view lowered) {
    for (const auto& key : kKnownKeys) {
        if (key.name == lowered) return &key;
    }
    return nullptr;
}

/// The line without one leading "//" (tried first) or "#", trimmed again.
std::string_view content(std::string_view trimmed) {
    if (trimmed.starts_with("//")) return trimHorizontal(trimmed.substr(2));
    if (trimmed.starts_with("#")) return trimHorizontal(trimmed.substr(1));
    return trimmed;
}

/// Split at the first ":" into at most two parts, empty parts dropped, each part trimmed.
std::vector<std::string> keyParts(std::string_view text) {
    std::vector<std::string_view> raw;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        raw = {text.substr(0, colon), text.substr(colon + 1)};
    } else {
        raw = {text};
    }
    std::vector<std::string> parts;
    for (const auto piece : raw) {
        // The emptiness test precedes trimming, so "title:" gives one part and "url: mailto:a"
        // gives two, the second keeping its own colon.
        if (!piece.empty()) parts.emplace_back(trimHorizontal(piece));
    }
    return parts;
}

// One matching line is enough. A line with just the word title qualifies as well, so passing here
// does not promise usable metadata; parseSnippetMetadata checks that later.
bool isSnippetText(const std::vector<std::string_view>& lines) {
    for (const auto line : lines) {
        const auto lowered = text::lowercasedRoot(trimHorizontal(line));
        if (lowered.starts_with("#velloq") || lowered.starts_with("//velloq")) return true;
        const auto rest = content(lowered);
        // The first of the colon-separated parts, empty ones dropped.
        std::string_view first = rest;
        std::size_t start = 0;
        // After a trailing colon start equals the size, which substr accepts, giving an empty
        // piece. Leading colons are skipped: "::title" yields title.
        while (start <= rest.size()) {
            const auto colon = rest.find(':', start);
            const auto piece = rest.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
            if (!piece.empty()) {
                first = piece;
                break;
            }
            if (colon == std::string_view::npos) break;
            start = colon + 1;
        }
        if (knownKey(text::trim(first))) return true;
    }
    return false;
}

std::string joinLines(const std::vector<std::string>& lines) { return text::join(lines, "\n"); }

}  // namespace

// For example "Open in Maps!" becomes open.in.maps. Runs of separators leave no empty pieces, and
// a title without letters, marks or numbers gives an empty string.
std::string VelloqSnippetParser::slug(std::string_view title) {
    const auto lowered = text::lowercasedRoot(title);
    std::vector<std::string> pieces;
    std::vector<char32_t> current;
    for (const auto scalar : text::scalars(lowered)) {
        const auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar));
        if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) {
            current.push_back(scalar);
        } else if (!current.empty()) {
            pieces.push_back(text::fromScalars(current));
            current.clear();
        }
    }
    if (!current.empty()) pieces.push_back(text::fromScalars(current));
    return text::join(pieces, ".");
}

std::optional<VelloqSnippetParser::Parsed> VelloqSnippetParser::parseSnippetMetadata(std::string_view snippet) {
    const auto lines = headerText::lines(snippet, false);
    if (!isSnippetText(lines)) return std::nullopt;

    std::map<std::string, std::string> values;
    std::map<std::string, std::vector<std::string>> blocks;
    // The key whose block is collecting lines; empty while header lines are being read.
    std::optional<std::string> open;

    for (const auto line : lines) {
        const auto trimmed = trimHorizontal(line);
        if (open) {
            bool endsBlock = false;
            // Only a # line with a known key and a value ends a block. A header marked with two
            // slashes stays part of the code, and so do "# note: x" and "# js:".
            if (trimmed.starts_with("#")) {
                const auto parts = keyParts(trimHorizontal(trimmed.substr(1)));
                endsBlock = parts.size() == 2 && knownKey(text::lowercasedRoot(parts[0]));
            }
            if (!endsBlock) {
                // The untrimmed line is stored, so the code's indentation survives.
                blocks[*open].emplace_back(line);
                continue;
            }
        }
        // The line that ended the block falls through and is read as a header itself.
        open.reset();
        const auto body = content(trimmed);
        if (text::lowercasedRoot(body).starts_with("velloq")) continue;
        const auto parts = keyParts(body);
        if (parts.empty()) continue;
        const auto key = text::lowercasedRoot(parts[0]);
        const auto* known = knownKey(key);
        if (!known) continue;
        if (parts.size() == 2) {
            values[key] = parts[1];
            if (known->continues) {
                // The inline value becomes the block's first line: "# sh: echo a" followed by
                // "echo b" gives both lines, in that order.
                if (!parts[1].empty()) blocks[key].push_back(parts[1]);
                open = key;
            }
        } else if (trimmed.ends_with(":")) {
            values[key] = "";
            open = key;
        }
    }

    if (values.empty()) return std::nullopt;
    std::optional<std::string> title;
    // title wins over name even when it is empty, and an empty title then rejects the snippet.
    if (values.contains("title")) {
        title = values["title"];
    } else if (values.contains("name")) {
        title = values["name"];
    }
    if (!title || title->empty()) return std::nullopt;

    std::string identifier;
    if (values.contains("identifier")) {
        identifier = values["identifier"];
    } else if (values.contains("id")) {
        identifier = values["id"];
    } else {
        // Titles that differ just in punctuation or case, such as A-B and A b, share this
        // identifier: snippet.a.b.
        identifier = "snippet." + slug(*title);
    }
    const std::string icon = values.contains("icon") ? values["icon"] : "sparkles";

    std::optional<std::string> url;
    std::optional<std::string> type;
    std::optional<std::string> code;
    auto codeOf = [&](const std::string& key) {
        // Any inline value is already in the block, so values is needed just when no line was
        // gathered, and the code is then empty.
        const auto& block = blocks[key];
        return text::trim(block.empty() ? values[key] : joinLines(block));
    };
    // A URL takes precedence: type and code then stay unset, even if the snippet also holds a
    // script.
    if (!blocks["url"].empty()) {
        url = text::trim(joinLines(blocks["url"]));
    } else {
        // Checked in this order, so JavaScript beats shell if both are present; the alias found
        // first supplies the code.
        static const std::array<std::pair<std::string_view, std::vector<std::string>>, 3> kinds = {{
            {"javascript", {"javascript", "js"}},
            {"applescript", {"applescript"}},
            {"shell", {"shell script", "sh", "shell"}},
        }};
        for (const auto& [kind, keys] : kinds) {
            for (const auto& key : keys) {
                if (!values.contains(key)) continue;
                type = std::string(kind);
                code = codeOf(key);
                break;
            }
            if (type) break;
        }
        if (!type) return std::nullopt;
    }

    auto entry = ExtensionActionMetadata::make({
        .id = identifier,
        .title = *title,
        .localizedTitle = LocalizedStringValue(*title),
        .icon = icon,
        .url = url,
        .type = type,
        .scriptCode = code,
    });
    auto manifest = ExtensionMetadata::make({
        .identifier = identifier,
        .name = *title,
        .localizedName = LocalizedStringValue(*title),
        .actions = {entry},
    });
    return Parsed{std::move(manifest), std::move(entry)};
}

// Sufficient because parseSnippetMetadata sets either a URL or a type with code.
bool VelloqSnippetParser::isCodeSnippet(const Parsed& parsed) { return !parsed.action.url.has_value(); }

ActionPtr VelloqSnippetParser::parse(std::string_view snippet, const ActionFactory* factory,
                                     const std::filesystem::path& directory,
                                     const std::shared_ptr<const CustomActionServices>& services) {
    const auto parsed = parseSnippetMetadata(snippet);
    if (!parsed) return nullptr;
    return makeAction(*parsed, factory, directory, services);
}

ActionPtr VelloqSnippetParser::makeAction(const Parsed& parsed, const ActionFactory* factory,
                                          const std::filesystem::path& directory,
                                          const std::shared_ptr<const CustomActionServices>& services,
                                          const std::optional<std::string>& packageID) {
    // A null from the factory is no error; the cases below are tried next.
    if (factory) {
        if (auto action = factory->createAction(parsed.action, parsed.manifest, directory, 0)) return action;
    }
    const auto& entry = parsed.action;
    const std::string id = entry.id.value_or(parsed.manifest.identifier);
    const std::string& title = parsed.manifest.name;
    std::string iconName = entry.icon.value_or("sparkles");
    // ActionIcon::symbol gets the bare name: "symbol:star" becomes star, 7 being the length of the
    // prefix.
    if (iconName.starts_with("symbol:")) iconName.erase(0, 7);

    if (entry.url) {
        return std::make_shared<URLTemplateAction>(id, title, ActionIcon::symbol(iconName), *entry.url);
    }
    if (entry.type == "shell" && entry.scriptCode && services) {
        const auto type = CustomActionType::shellScript(*entry.scriptCode, true);
        std::optional<ActionChrome> chrome;
        // Keeps the other derived fields and replaces badge and source, the badge being what
        // displayName in the trust gate looks for.
        if (packageID) {
            auto fields = CustomAction::derivedChrome(type).fields();
            fields.badge = ActionChrome::Badge::extensionPkg(title);
            fields.source = ActionChrome::Source::extensionPkg(*packageID);
            chrome = ActionChrome(std::move(fields));
        }
        return std::make_shared<CustomAction>(services, id, title, iconName, type, chrome);
    }
    return nullptr;
}

}  // namespace core
