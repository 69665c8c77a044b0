#include "Core/Integration/VelloqDeepLinkReply.hpp"

#include <string>

#include "Core/Integration/VelloqDeepLink.hpp"

namespace core::VelloqDeepLinkReply {

namespace {

std::optional<URL> reply(const URL& callback, std::string_view key, const json::Json& object) {
    const auto body = object.is_object() ? json::dump(object) : std::string("{}");
    // The callback's own query is kept exactly as written; only the new item is encoded, with
    // every byte that could end or split a query value escaped.
    std::string text = callback.string();
    std::string fragment;
    if (const auto hash = text.find('#'); hash != std::string::npos) {
        fragment = text.substr(hash);
        text.erase(hash);
    }
    const auto query = callback.query();
    if (!query) {
        text += '?';
    } else if (!query->empty()) {
        text += '&';
    }
    text += url::encodeQueryValue(key);
    text += '=';
    text += url::encodeQueryValue(body);
    text += fragment;
    return URL::parse(text);
}

}  // namespace

std::optional<URL> success(const URL& callback, const json::Json& payload) {
    return reply(callback, VelloqDeepLink::resultQueryItem, payload);
}

std::optional<URL> failure(const URL& callback, std::string_view message) {
    return reply(callback, VelloqDeepLink::errorQueryItem, json::Json{{"message", std::string(message)}});
}

}  // namespace core::VelloqDeepLinkReply
