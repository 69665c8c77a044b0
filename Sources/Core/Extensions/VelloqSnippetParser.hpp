#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/ActionFactory.hpp"
#include "Core/Extensions/Manifest/ExtensionActionMetadata.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace core {

/// Reads a snippet, a short text that describes one action in comment lines ("# title: ...",
/// "// url: ...", "# shell:" followed by code lines), into a one-entry manifest and builds its
/// action. Stateless; any thread.
class VelloqSnippetParser {
  public:
    VelloqSnippetParser() = delete;

    struct Parsed {
        ExtensionMetadata manifest;
        ExtensionActionMetadata action;
        bool operator==(const Parsed&) const = default;
    };

    /// Nothing when the text is no snippet, has no or an empty title, or names neither a URL
    /// nor code.
    static std::optional<Parsed> parseSnippetMetadata(std::string_view snippet);

    /// The snippet's action: the factory's when one is given and builds it; else a URL-template
    /// action for a URL snippet, a shell custom action that replaces the selection for a shell
    /// snippet (when `services` are given), and nothing for JavaScript and AppleScript.
    static ActionPtr parse(std::string_view snippet, const ActionFactory* factory,
                           const std::filesystem::path& directory,
                           const std::shared_ptr<const CustomActionServices>& services);

    /// As `parse` for an already parsed snippet. With `packageID`, a shell snippet's action
    /// names that package in its chrome: it is then extension code, under the trust gate, not a
    /// custom action of the user's.
    static ActionPtr makeAction(const Parsed& parsed, const ActionFactory* factory,
                                const std::filesystem::path& directory,
                                const std::shared_ptr<const CustomActionServices>& services,
                                const std::optional<std::string>& packageID = std::nullopt);

    /// Whether the snippet carries code (JavaScript, AppleScript or shell) rather than a URL.
    static bool isCodeSnippet(const Parsed& parsed);

    /// The title lower-cased, cut at every character that is not a letter, mark or number, the
    /// pieces joined with ".".
    static std::string slug(std::string_view title);
};

}  // namespace core
