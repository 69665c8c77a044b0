/*
 * Gives tests in-memory versions of the shortcut grabber and the option store, so nothing touches
 * the desktop or disk. A test sets the public fields to steer an outcome, hands the object to the
 * code under test, then reads the same fields to see what was done. Both leave their records
 * unchanged when they refuse a request.
 */
#pragma once

#include <map>
#include <set>
#include <string>

#include "Core/Settings/ActionOptionReading.hpp"
#include "Core/Settings/ActionOptionWriting.hpp"
#include "Core/System/Error.hpp"
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"

// Fakes the editing controls' tests share.

namespace editortest {

/// Grabs whatever is asked, except what another program "holds", and keeps what it holds.
struct RecordingGrabber : app::ShortcutGrabbing {
    // A multiset, so a shortcut grabbed twice counts 2 and a missed ungrab shows up as a leftover
    // entry.
    std::multiset<app::Shortcut> grabs;
    std::set<app::Shortcut> heldElsewhere;
    bool start(Handler) override { return true; }
    void stop() override {}
    GrabResult grab(const app::Shortcut& shortcut) override {
        if (heldElsewhere.contains(shortcut)) return GrabResult::taken;
        grabs.insert(shortcut);
        return GrabResult::grabbed;
    }
    // Erasing through the iterator drops one copy, so two grabs need two ungrabs; the shortcut
    // must be held when this is called.
    void ungrab(const app::Shortcut& shortcut) override { grabs.erase(grabs.find(shortcut)); }
};

/// Option values in memory under "action/option"; secrets refused while `secretsFail`.
class MemoryOptionStore final : public core::ActionOptionReading, public core::ActionOptionWriting {
public:
    std::map<std::string, std::string> values;
    bool secretsFail = false;
    int writes = 0;

    std::string stringValue(const std::string& actionID, const core::ExtensionOption& option) const override {
        const auto it = values.find(actionID + "/" + option.identifier);
        // An empty stored value reads as unset and falls through to the option's default, which is
        // how clearValue takes effect without erasing the entry.
        if (it != values.end() && !it->second.empty()) return it->second;
        return option.defaultValue.value_or("");
    }
    void setStringValue(const std::string& value, const std::string& actionID,
                        const core::ExtensionOption& option) override {
        // Thrown before the count and the store, so a refused secret keeps its earlier value and
        // writes stays the same.
        if (option.type == core::ExtensionOptionType::secret && secretsFail) throw core::Error("test", 1, "refused");
        ++writes;
        values[actionID + "/" + option.identifier] = value;
    }
    void clearValue(const std::string& actionID, const core::ExtensionOption& option) override {
        // Goes through the setter, so a clear counts as a write and a secret's clear is refused
        // too while secretsFail is set.
        setStringValue("", actionID, option);
    }
};

}  // namespace editortest
