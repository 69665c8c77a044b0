#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Json.hpp"

namespace core {

/// A user group as the user defined it: stored in the settings and turned into a group row at
/// every catalogue sort.
struct ActionGroupDef {
    std::string id;  // "vgroup." and 8 lower-case hexadecimal digits
    std::string title;
    std::string iconName;                      // icon text, resolved when the row is made
    std::vector<std::string> memberActionIDs;  // in the order the user gave

    bool operator==(const ActionGroupDef&) const = default;

    /// Every key always; every key required (throws core::Error when one is missing or
    /// mistyped).
    json::Json toJson() const;
    static ActionGroupDef fromJson(const json::Json& object);

    /// The settings document (version 1) holding the list, compact. Throws core::Error only
    /// when JSON writing fails.
    static std::string encode(const std::vector<ActionGroupDef>& groups);
    /// The document's payload; an empty list when the bytes hold no readable document.
    static std::vector<ActionGroupDef> decode(std::string_view bytes);
    /// Like `decode`, and an empty list for no data. Never fails.
    static std::vector<ActionGroupDef> decodeOrEmpty(const std::optional<std::string>& bytes);
    /// Whether the bytes hold a readable document (a bare list counts); lets callers tell an
    /// empty stored list from an unreadable one.
    static bool isDecodable(std::string_view bytes);
};

}  // namespace core

template <>
struct std::hash<core::ActionGroupDef> {
    std::size_t operator()(const core::ActionGroupDef& group) const noexcept;
};
