#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace gleaner {

/// The library's tuning. Durations are in seconds. The member initialisers hold the fixed
/// defaults with rich capture off; `defaultConfiguration()` also reads the environment.
struct SelectionConfiguration {
    double axReadTimeout = 0.5;         // accessibility reads and Copy presses
    std::int64_t axMaxConcurrentInspects = 4;
    double pasteboardCopyTimeout = 0.25;        // wait for the clipboard to change after a copy
    double safariPasteboardCopyTimeout = 0.4;   // the same wait for multi-process applications
    double webAreaSettleInterval = 0.05;        // pause between re-reads of a settling web area
    std::int64_t webAreaSettleMaxRetries = 6;
    double pasteboardRestoreDelay = 0.01;
    std::uint16_t copyVirtualKey = 8;   // the C key, posted with the copy modifier
    std::int64_t ancestorWalkDepth = 25;
    double officeScriptTimeout = 0.25;
    double pasteboardDeliveryRestoreDelay = 0.25;  // after pasting a replacement
    std::uint16_t pasteVirtualKey = 9;  // the V key
    double pasteProbeTimeout = 0.2;
    std::int64_t pasteProbeMaxConcurrent = 4;
    bool enrichRichContent = false;     // reads also capture HTML and RTF

    bool operator==(const SelectionConfiguration&) const = default;

    /// The fixed values, with `enrichRichContent` taken from the environment on first use and
    /// kept for the life of the process.
    static const SelectionConfiguration& defaultConfiguration();

    /// Rich capture from the two variables' values (null when unset): on when
    /// VELLOQ_ENABLE_RICH_CAPTURE is exactly "1", unless VELLOQ_DISABLE_RICH_CAPTURE is exactly "1".
    static bool enrichRichContentFromEnvironment(const char* enableValue, const char* disableValue);

    /// Password managers and keyring managers, by application id.
    static const std::set<std::string>& defaultExcludedBundleIDs();
};

}  // namespace gleaner
