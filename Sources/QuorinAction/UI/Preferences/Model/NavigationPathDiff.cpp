/*
 * Sorts pages into those to make, keep and drop by comparing the keys the stack holds with those
 * of a new path. Both sides must use keys from keys(), or a repeated page would not be recognised.
 * The order has one key per page, so index i names the same page in both lists.
 */
#include "QuorinAction/UI/Preferences/Model/NavigationPathDiff.hpp"

#include <algorithm>
#include <map>

namespace app {

std::vector<std::string> NavigationPathDiff::keys(const SettingsPath& path) {
    std::vector<std::string> result;
    // Counts earlier uses of each id: pages with ids a, b, a, a get the keys a, b, a#1, a#2.
    std::map<std::string, int> seen;
    for (const auto& page : path) {
        auto key = page.id();
        // A repeated id (two new-group pages) is a second view, not the first one again.
        if (const int count = seen[key]++; count > 0) key += "#" + std::to_string(count);
        result.push_back(std::move(key));
    }
    return result;
}

NavigationPathDiff NavigationPathDiff::between(const std::vector<std::string>& held, const SettingsPath& path) {
    NavigationPathDiff diff;
    diff.order = keys(path);
    const auto isHeld = [&](const std::string& key) { return std::find(held.begin(), held.end(), key) != held.end(); };
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isHeld(diff.order[i])) {
            diff.keep.push_back(diff.order[i]);
        } else {
            diff.make.push_back({diff.order[i], path[i]});
        }
    }
    for (const auto& key : held) {
        if (std::find(diff.order.begin(), diff.order.end(), key) == diff.order.end()) diff.drop.push_back(key);
    }
    if (!diff.order.empty()) diff.top = diff.order.back();
    return diff;
}

}  // namespace app
