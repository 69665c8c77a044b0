/*
 * Downloads the update feed into memory with one blocking libcurl transfer. `fetch` sets the
 * limits on protocol, redirects, time and size, and `collect` gathers the body as it arrives. A
 * body is returned only for status 200; other outcomes throw `core::Error`.
 */
#include "QuorinAction/Platform/HttpFeedFetcher.hpp"

#include <curl/curl.h>

#include <memory>

#include "Core/System/Error.hpp"

namespace app {

namespace {

constexpr const char* kDomain = "Velloq.UpdateFeed";

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct Download {
    std::string body;
    bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* context) {
    auto* download = static_cast<Download*>(context);
    const auto bytes = size * count;
    // The size is checked before appending, so the body never grows past the limit. Returning 0
    // for a non-empty block makes libcurl abort the transfer.
    if (download->body.size() + bytes > HttpFeedFetcher::maximumBytes) {
        download->tooLarge = true;
        return 0;
    }
    download->body.append(data, bytes);
    return bytes;
}

}  // namespace

std::string HttpFeedFetcher::fetch(const std::string& url, bool allowPlainHTTP) {
    // Runs once per process; a failed start is remembered, and later calls then throw error 1.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, EasyCleanup> handle(initialised ? curl_easy_init() : nullptr);
    if (!handle) throw core::Error(kDomain, 1, "The update feed could not be fetched.");
    Download download;
    const char* protocols = allowPlainHTTP ? "https,http" : "https";
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, protocols);
    // Redirects get the same protocol list, so an https address cannot lead to plain http unless
    // `allowPlainHTTP` is set.
    curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &download);
    const auto result = curl_easy_perform(handle.get());
    // Must come before the `result` check: the abort by `collect` also shows up there, as a
    // general write error.
    if (download.tooLarge) throw core::Error(kDomain, 2, "The update feed is too large.");
    if (result != CURLE_OK) throw core::Error(kDomain, 3, curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) throw core::Error(kDomain, status, "The update server answered with status " + std::to_string(status) + ".");
    return std::move(download.body);
}

}  // namespace app
