/*
 * Downloads one URL into memory with a blocking libcurl transfer and either returns the whole body
 * of a 200 answer or throws. `collect` gathers the body piece by piece and stops the transfer once
 * it would pass the size cap, leaving a flag that `fetch` reads afterwards.
 */
#include "QuorinAction/Updates/HttpFeedFetcher.hpp"

#include <memory>

#include "Core/System/Error.hpp"
#include "QuorinAction/Network/CurlLibrary.hpp"

namespace app {

namespace {

constexpr const char* kDomain = "Velloq.UpdateFeed";

struct EasyCleanup {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};

struct Download {
    std::string body;
    bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* context) {
    auto* download = static_cast<Download*>(context);
    const auto bytes = size * count;
    // Tested before appending, so the body never exceeds the cap: exactly 4194304 bytes pass, one
    // more does not. Returning 0 for a non-empty piece makes libcurl end the transfer with an
    // error.
    if (download->body.size() + bytes > HttpFeedFetcher::maximumBytes) {
        download->tooLarge = true;
        return 0;
    }
    download->body.append(data, bytes);
    return bytes;
}

}  // namespace

std::string HttpFeedFetcher::fetch(const std::string& url, bool allowPlainHTTP) {
    const CurlLibrary* curl = nullptr;
    try {
        curl = &CurlLibrary::shared();
    } catch (const core::Error& error) {
        throw core::Error(kDomain, 1, "The update feed could not be fetched. " + error.description());
    }
    std::unique_ptr<CURL, EasyCleanup> handle(curl->easy_init(), EasyCleanup{curl});
    if (!handle) throw core::Error(kDomain, 1, "The update feed could not be fetched.");
    Download download;
    const char* protocols = allowPlainHTTP ? "https,http" : "https";
    curl->easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl->easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, protocols);
    curl->easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl->easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 5L);
    curl->easy_setopt(handle.get(), CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
    // Keeps libcurl from using signals for its timeouts, which matters because this runs off the
    // main thread.
    curl->easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, collect);
    curl->easy_setopt(handle.get(), CURLOPT_WRITEDATA, &download);
    const auto result = curl->easy_perform(handle.get());
    // Must precede the result check: the stopped transfer also yields a failing result, which
    // would hide the real reason behind a general write error.
    if (download.tooLarge) throw core::Error(kDomain, 2, "The update feed is too large.");
    if (result != CURLE_OK) throw core::Error(kDomain, 3, curl->easy_strerror(result));
    long status = 0;
    curl->easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) throw core::Error(kDomain, status, "The update server answered with status " + std::to_string(status) + ".");
    return std::move(download.body);
}

}  // namespace app
