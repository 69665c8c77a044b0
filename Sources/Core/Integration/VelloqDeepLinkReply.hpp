#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Core/System/Json.hpp"
#include "Core/System/URL.hpp"

namespace core {

/// Builds x-callback reply URLs: the callback with one more query item holding compact JSON
/// (keys sorted). The callback's own query stays as written. Pure; callable on any thread.
namespace VelloqDeepLinkReply {

/// The URL with the items added after its own query (names and values encoded, the rest kept
/// as written); nothing when the result is no URL.
std::optional<URL> appendingQueryItems(const URL& url, const std::vector<URLQueryItem>& items);
/// Appends "result" = the payload object; a payload that is not an object is sent as {}.
std::optional<URL> success(const URL& callback, const json::Json& payload);
/// Appends "error" = {"message": message}.
std::optional<URL> failure(const URL& callback, std::string_view message);

}  // namespace VelloqDeepLinkReply
}  // namespace core
