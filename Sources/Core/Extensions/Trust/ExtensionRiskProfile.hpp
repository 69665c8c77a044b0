#pragma once

#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace core {

/// What kinds of action a package holds, from its manifest alone, for the user to judge it by.
struct ExtensionRiskProfile {
    bool runsCode = false;       // a JavaScript, AppleScript, inline shell or script-file action
    bool scriptNetwork = false;  // an asynchronous JavaScript action
    bool opensURLs = false;      // a URL or web-search action
    bool keyboard = false;       // a key-press or shortcut action
    bool appAutomation = false;  // an AppleScript or service action
    bool urlOnly = true;         // none of runsCode, scriptNetwork, keyboard, appAutomation

    /// Collected over the manifest's actions and, for groups only, their sub-actions at any depth.
    explicit ExtensionRiskProfile(const ExtensionMetadata& manifest);
    ExtensionRiskProfile() = default;

    bool operator==(const ExtensionRiskProfile&) const = default;
};

}  // namespace core
