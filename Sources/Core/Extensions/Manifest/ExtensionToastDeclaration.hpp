#pragma once

#include <optional>
#include <string>

#include "Core/Extensions/Manifest/LocalizedStringValue.hpp"
#include "Core/System/Json.hpp"

namespace core {

/// The toast an action entry asks for after a click.
struct ExtensionToastDeclaration {
    std::string message;  // the localized message resolved for the locale current at decoding
    std::optional<LocalizedStringValue> localizedMessage = std::nullopt;
    std::optional<std::string> style = std::nullopt;  // as the author wrote it

    /// Without a localized message, the message's one-entry value.
    static ExtensionToastDeclaration make(
        std::string message, std::optional<std::string> style = std::nullopt,
        std::optional<LocalizedStringValue> localizedMessage = std::nullopt);

    /// "message", then "style" when present.
    json::Json toJson() const;
    /// Reads "message" with "messageLocales"/"messages", and "style". Throws core::Error "Missing
    /// required key: message" when no message reads, the reader's own error for a mistyped style.
    static ExtensionToastDeclaration fromJson(const json::Json& object);

    bool operator==(const ExtensionToastDeclaration&) const = default;
};

}  // namespace core
