#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Actions/ExtensionOutputKind.hpp"
#include "Core/Actions/ExtensionResultDelivery.hpp"
#include "Core/Extensions/Manifest/ExtensionActionMetadata.hpp"
#include "Core/Extensions/Manifest/ExtensionOptionMetadata.hpp"
#include "Core/Extensions/Manifest/LocalizedStringValue.hpp"
#include "Core/System/Json.hpp"

namespace core {

/// An extension package's manifest: what it is called and which actions it contributes. Read
/// leniently (alternative and capitalised legacy keys, one action in place of a list, keywords as
/// one string), written in one canonical form. Build one in code with `make`.
struct ExtensionMetadata {
    std::string identifier;
    std::string name;  // the localized name resolved for the locale current at decoding
    std::optional<LocalizedStringValue> localizedName = std::nullopt;
    std::optional<std::string> description = std::nullopt;  // resolved like `name`
    std::optional<LocalizedStringValue> localizedDescription = std::nullopt;
    std::optional<std::string> author = std::nullopt;
    std::vector<ExtensionActionMetadata> actions = {};
    std::optional<std::vector<ExtensionOptionMetadata>> options = std::nullopt;  // for every action
    std::optional<std::string> version = std::nullopt;
    std::optional<std::vector<std::string>> capabilities = std::nullopt;
    std::optional<std::string> minVelloqVersion = std::nullopt;  // the oldest application it runs on
    std::optional<std::vector<std::string>> keywords = std::nullopt;
    std::optional<ExtensionOutputKind> output = std::nullopt;      // the actions' default
    std::optional<ExtensionResultDelivery> result = std::nullopt;  // the actions' default

    /// The fields as given, except that a missing localized name becomes the name's one-entry value,
    /// and a missing localized description the description's one-entry value when there is a
    /// description. The description is never derived from a localized description.
    static ExtensionMetadata make(ExtensionMetadata fields);

    /// The system-wide id of `actions[index]`: its `id` when that holds a "."; else `identifier`
    /// + "." + its `id`; without an `id`, `identifier` + ".action." + the index.
    std::string uniformActionID(std::size_t index) const;

    /// "identifier", "name", "description", "author", "actions" (always), "options", "version",
    /// "capabilities", "minVelloqVersion", "keywords", "output", "result"; nothing else.
    json::Json toJson() const;
    /// Throws core::Error: "Missing required key: name" when no name reads, the reader's own
    /// errors for a missing or mistyped identifier and a fault in options, version, capabilities
    /// or minVelloqVersion. Faults in other members are ignored.
    static ExtensionMetadata fromJson(const json::Json& value);

    bool operator==(const ExtensionMetadata&) const = default;
};

}  // namespace core
