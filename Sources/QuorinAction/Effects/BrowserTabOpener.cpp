/*
 * Tries the named application first and turns to the default opener when that launch fails or no
 * launcher was given. Either callback may be empty.
 */
#include "QuorinAction/Effects/BrowserTabOpener.hpp"

#include "Core/Log.hpp"
#include "Core/Selection/AppFilter.hpp"

namespace app {

BrowserTabOpener::BrowserTabOpener(Launch launch, OpenDefault openDefault)
    : launch_(std::move(launch)), openDefault_(std::move(openDefault)) {}

void BrowserTabOpener::open(const core::URL& url, const std::string& applicationID) const {
    const bool browser = core::BrowserDetector::isBrowser(applicationID);
    if (launch_ && launch_(url, applicationID)) return;
    // Only browsers get a log entry; other applications fall back without one.
    if (browser) {
        core::Log::resultHandler().error("browser tab failed for {}; falling back to the default application",
                                         core::pub(applicationID));
    }
    if (openDefault_) openDefault_(url);
}

}  // namespace app
