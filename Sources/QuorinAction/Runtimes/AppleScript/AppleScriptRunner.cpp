/*
 * Fails each run by throwing before the script text or the time-out is looked at; `shared` makes
 * its instance on first use.
 */
#include "QuorinAction/Runtimes/AppleScript/AppleScriptRunner.hpp"

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"

namespace app {

AppleScriptRunner& AppleScriptRunner::shared() {
    static AppleScriptRunner runner;
    return runner;
}

std::string AppleScriptRunner::run(const std::string&, std::optional<double>) const {
    throw core::Error(errorDomain, 1, core::L("AppleScript is not available on this system."));
}

}  // namespace app
