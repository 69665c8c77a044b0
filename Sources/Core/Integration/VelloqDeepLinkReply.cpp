#include "Core/Integration/VelloqDeepLinkReply.hpp"

#include <string>

#include "Core/Integration/VelloqDeepLink.hpp"

namespace core::VelloqDeepLinkReply {

std::optional<URL> appendingQueryItems(const URL& url, const std::vector<URLQueryItem>& items) {
    // The URL's own query is kept exactly as written; only the new items are encoded, with
    // every byte that could end or split a query value escaped.
    std::string text = url.string();
    std::string fragment;
    if (const auto hash = text.find('#'); hash != std::string::npos) {
        fragment = text.substr(hash);
        text.erase(hash);
    }
    const auto query = url.query();
    if (!query) {
        text += '?';
    } else if (!query->empty()) {
        text += '&';
    }
    text += url::buildQuery(items);
    text += fragment;
    return URL::parse(text);
}

namespace {

std::optional<URL> reply(const URL& callback, std::string_view key, const json::Json& object) {
    const auto body = object.is_object() ? json::dump(object) : std::string("{}");
    return appendingQueryItems(callback, {URLQueryItem{std::string(key), body}});
}

}  // namespace

std::optional<URL> success(const URL& callback, const json::Json& payload) {
    return reply(callback, VelloqDeepLink::resultQueryItem, payload);
}

std::optional<URL> failure(const URL& callback, std::string_view message) {
    return reply(callback, VelloqDeepLink::errorQueryItem, json::Json{{"message", std::string(message)}});
}

}  // namespace core::VelloqDeepLinkReply
