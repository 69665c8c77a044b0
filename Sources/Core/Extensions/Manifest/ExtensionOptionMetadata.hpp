#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Core/Extensions/Manifest/LocalizedStringValue.hpp"
#include "Core/System/Json.hpp"

namespace core {

/// One option as a manifest declares it, for the whole package or for one action. The application
/// turns it into an `ExtensionOption` and decides which `type` texts it accepts.
struct ExtensionOptionMetadata {
    std::string identifier;
    std::string label;  // the localized label resolved for the locale current at decoding
    std::optional<LocalizedStringValue> localizedLabel = std::nullopt;
    std::string type;  // as the author wrote it
    std::optional<std::string> defaultValue = std::nullopt;
    std::optional<std::vector<std::string>> values = std::nullopt;  // the choices offered

    /// The fields as given; without a localized label, the label's one-entry value.
    static ExtensionOptionMetadata make(std::string identifier, std::string label, std::string type,
                                        std::optional<std::string> defaultValue = std::nullopt,
                                        std::optional<std::vector<std::string>> values = std::nullopt,
                                        std::optional<LocalizedStringValue> localizedLabel = std::nullopt);

    /// "identifier", "label", "type", then "default" and "values" when present.
    json::Json toJson() const;
    /// Reads "identifier"/"id"/"Identifier", "label"/"Label" with "labelLocales"/"labels",
    /// "type"/"Type", "default"/"Default", "values"/"options"/"Options". Throws core::Error:
    /// "Missing required key: label" when no label reads, the reader's own errors otherwise.
    static ExtensionOptionMetadata fromJson(const json::Json& object);

    bool operator==(const ExtensionOptionMetadata&) const = default;
};

}  // namespace core
