#pragma once

#include <string>
#include <vector>

#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// What the navigation stack does to go from the pages it holds to a new path. Pages are keyed
/// by their id, so a page whose id stays in the path keeps its view; an id that repeats within
/// one path gets a key of its own per repetition.
struct NavigationPathDiff {
    struct Entry {
        std::string key;
        SettingsPage page;
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> make;          // new pages, in path order
    std::vector<std::string> keep;    // pages that stay, in path order, the top one included
    std::vector<std::string> drop;    // held pages no longer in the path
    std::vector<std::string> order;   // every key of the new path, bottom first
    std::string top;                  // the key of the new path's last page ("" for none)

    /// The keys of a path's pages, bottom first.
    static std::vector<std::string> keys(const SettingsPath& path);
    /// `held` are the keys the stack holds now.
    static NavigationPathDiff between(const std::vector<std::string>& held, const SettingsPath& path);

    bool operator==(const NavigationPathDiff&) const = default;
};

}  // namespace app
