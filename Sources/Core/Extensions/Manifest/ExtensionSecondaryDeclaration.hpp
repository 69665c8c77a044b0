#pragma once

#include <optional>
#include <string>

#include "Core/System/Json.hpp"

namespace core {

/// What a secondary click on an action produces, as the manifest declares it; the application
/// decides which `type` texts it accepts.
struct ExtensionSecondaryDeclaration {
    std::string type;
    std::optional<std::string> value = std::nullopt;
    std::optional<std::string> message = std::nullopt;

    /// "type", then "value" and "message" when present.
    json::Json toJson() const;
    /// "type" is required; every member must be a string. Throws core::Error otherwise.
    static ExtensionSecondaryDeclaration fromJson(const json::Json& object);

    bool operator==(const ExtensionSecondaryDeclaration&) const = default;
};

}  // namespace core
