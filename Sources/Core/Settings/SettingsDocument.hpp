#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/Error.hpp"
#include "Core/System/Json.hpp"

namespace core {

/// The envelope in which structured settings (custom actions, groups, customisations) are
/// stored as data: {"schemaVersion": n, "payload": ...}. Writers store version 1; readers take
/// the payload whatever its version. The payload's JSON form is the caller's: `encoded` and
/// `decode` take its encoder and decoder (which throws when the JSON does not fit).
template <typename Payload>
struct SettingsDocument {
    using EncodePayload = std::function<json::Json(const Payload&)>;
    using DecodePayload = std::function<Payload(const json::Json&)>;

    std::int64_t schemaVersion = 1;
    Payload payload;

    bool operator==(const SettingsDocument&) const = default;

    /// Compact JSON, "schemaVersion" first. Throws core::Error when the payload cannot be
    /// encoded.
    std::string encoded(const EncodePayload& encodePayload) const {
        json::Json body;
        try {
            body = encodePayload(payload);
        } catch (const Error&) {
            throw;
        } catch (const std::exception& error) {
            throw Error(json::kErrorDomain, 4,
                        std::string("The settings document cannot be encoded: ") + error.what());
        }
        return "{\"schemaVersion\":" + std::to_string(schemaVersion) + ",\"payload\":" + json::dump(body) +
               "}";
    }

    /// The document in the bytes; a bare payload (stored without the envelope) reads as
    /// version 1. Nothing for empty bytes or bytes that decode as neither.
    static std::optional<SettingsDocument> decode(std::string_view bytes,
                                                  const DecodePayload& decodePayload) {
        if (bytes.empty()) return std::nullopt;
        const auto parsed = json::parse(bytes);
        if (!parsed) return std::nullopt;
        try {
            if (parsed->is_object() && parsed->contains("payload")) {
                const auto version = json::required<std::int64_t>(*parsed, "schemaVersion");
                return SettingsDocument{version, decodePayload(parsed->at("payload"))};
            }
        } catch (const std::exception&) {
            // Not an envelope: try the bytes as a bare payload.
        }
        try {
            return SettingsDocument{1, decodePayload(*parsed)};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

}  // namespace core
