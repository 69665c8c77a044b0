#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/ExtensionOutputKind.hpp"
#include "Core/Actions/ExtensionResultDelivery.hpp"
#include "Core/Extensions/Manifest/ActionRequirements.hpp"
#include "Core/Extensions/Manifest/ExtensionActionKind.hpp"
#include "Core/Extensions/Manifest/ExtensionOptionMetadata.hpp"
#include "Core/Extensions/Manifest/ExtensionSecondaryDeclaration.hpp"
#include "Core/Extensions/Manifest/ExtensionToastDeclaration.hpp"
#include "Core/Extensions/Manifest/LocalizedStringValue.hpp"
#include "Core/System/Json.hpp"

namespace core {

/// One action entry of a manifest. Every field is optional; which ones a kind reads is the
/// business of the action factory and the runtimes. Build one with designated initialisers and
/// `make`, which derives the text pairs.
struct ExtensionActionMetadata {
    /// Sub-actions nested deeper than this are refused when decoding: a manifest is outside input
    /// and every level costs stack frames in each walk over the entry.
    static constexpr int kMaxNesting = 64;

    std::optional<std::string> id = std::nullopt;     // within the package; see the uniform action id
    std::optional<std::string> title = std::nullopt;  // resolved for the locale current at decoding
    std::optional<LocalizedStringValue> localizedTitle = std::nullopt;
    std::optional<std::string> icon = std::nullopt;
    std::optional<std::string> script = std::nullopt;  // a file inside the package (ScriptPathResolver)
    std::optional<std::string> url = std::nullopt;     // a URL template
    std::optional<std::string> regex = std::nullopt;
    std::optional<std::string> type = std::nullopt;  // the kind as written; see `kind()`
    std::optional<std::string> scriptCode = std::nullopt;
    std::optional<ActionRequirements> requirements = std::nullopt;
    std::optional<bool> isAsync = std::nullopt;  // JSON key "async"
    std::optional<std::vector<ExtensionOptionMetadata>> options = std::nullopt;
    std::optional<std::vector<ExtensionActionMetadata>> subActions = std::nullopt;
    std::optional<std::string> keyPress = std::nullopt;
    std::optional<std::string> serviceName = std::nullopt;
    std::optional<std::string> shortcutName = std::nullopt;
    std::optional<std::string> menuRelevance = std::nullopt;  // a pattern marking relevant selections
    std::optional<bool> loading = std::nullopt;
    std::optional<std::string> loadingMessage = std::nullopt;
    std::optional<LocalizedStringValue> localizedLoadingMessage = std::nullopt;
    std::optional<ExtensionSecondaryDeclaration> secondary = std::nullopt;
    std::optional<ExtensionToastDeclaration> toast = std::nullopt;
    std::optional<ExtensionToastDeclaration> secondaryToast = std::nullopt;
    std::optional<std::vector<std::string>> keywords = std::nullopt;
    std::optional<bool> isInline = std::nullopt;  // JSON key "inline" (a keyword in C++)
    std::optional<ExtensionOutputKind> output = std::nullopt;
    std::optional<ExtensionResultDelivery> result = std::nullopt;

    /// The fields as given, except the two text pairs: a title without a localized title gets its
    /// one-entry value; a localized title without a title gets the title resolved for the current
    /// locale; likewise the loading message.
    static ExtensionActionMetadata make(ExtensionActionMetadata fields);

    /// The kind `type` names, `url` when it names none or is absent.
    ExtensionActionKind kind() const;

    /// The canonical keys only, each field only when present.
    json::Json toJson() const;
    /// Lenient where the format says a value is ignored (titles, loading messages, keywords,
    /// output, result), strict elsewhere. Throws core::Error.
    static ExtensionActionMetadata fromJson(const json::Json& object);

    bool operator==(const ExtensionActionMetadata&) const = default;
};

namespace extensionActionMetadata {
/// Decodes an entry `depth` levels below a manifest's action list (0 for its own entries).
ExtensionActionMetadata fromJson(const json::Json& object, int depth);
}  // namespace extensionActionMetadata

}  // namespace core
