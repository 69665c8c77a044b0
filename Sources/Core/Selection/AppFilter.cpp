/*
 * Answers two questions about an application id by scanning fixed lists: whether its selections
 * are excluded, with wildcard patterns, and whether it is a browser, by exact match.
 */
#include "Core/Selection/AppFilter.hpp"

#include <algorithm>

#include "Core/System/Text.hpp"

namespace core {

bool AppFilter::isExcluded(std::string_view bundleID) {
    for (std::string_view pattern : excludedBundleIDPatterns) {
        if (text::endsWith(pattern, ".*")) {
            const auto base = pattern.substr(0, pattern.size() - 2);
            if (bundleID == base) return true;
            // For "com.adobe.*" the base is the 9 characters "com.adobe"; "com.adobe.x" has its
            // dot at index 9 and matches, "com.adobex" does not. The size test keeps that index in
            // range.
            if (bundleID.size() > base.size() && text::startsWith(bundleID, base) && bundleID[base.size()] == '.') {
                return true;
            }
        } else if (bundleID == pattern) {
            return true;
        }
    }
    return false;
}

bool BrowserDetector::isBrowser(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return false;
    const auto trimmed = text::trim(*bundleIdentifier);
    if (trimmed.empty()) return false;
    return std::find(knownBrowserBundleIDs.begin(), knownBrowserBundleIDs.end(), trimmed) !=
           knownBrowserBundleIDs.end();
}

}  // namespace core
