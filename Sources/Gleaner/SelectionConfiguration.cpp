/*
 * Supplies the process-wide default configuration, whose rich-capture switch comes from two
 * environment variables, and the fixed set of excluded application ids.
 */
#include "Gleaner/SelectionConfiguration.hpp"

#include <cstdlib>
#include <string_view>

namespace gleaner {

bool SelectionConfiguration::enrichRichContentFromEnvironment(const char* enableValue, const char* disableValue) {
    bool enabled = false;
    if (enableValue && std::string_view(enableValue) == "1") enabled = true;
    // Tested last so that disabling wins: "1" for both gives false. Other values, such as "true",
    // count as unset.
    if (disableValue && std::string_view(disableValue) == "1") enabled = false;
    return enabled;
}

const SelectionConfiguration& SelectionConfiguration::defaultConfiguration() {
    // Built once, on the first call, even with several threads calling; later changes to the
    // environment have no effect.
    static const SelectionConfiguration configuration = [] {
        SelectionConfiguration c;
        c.enrichRichContent = enrichRichContentFromEnvironment(std::getenv("VELLOQ_ENABLE_RICH_CAPTURE"),
                                                               std::getenv("VELLOQ_DISABLE_RICH_CAPTURE"));
        return c;
    }();
    return configuration;
}

const std::set<std::string>& SelectionConfiguration::defaultExcludedBundleIDs() {
    static const std::set<std::string> ids{
        "com.1password.1password", "com.1password.1password7", "com.bitwarden.desktop", "com.apple.keychainaccess",
        // The same applications on Linux: desktop-entry ids, then Flatpak ids.
        "1password", "bitwarden", "org.gnome.seahorse.Application", "seahorse"};
    return ids;
}

}  // namespace gleaner
