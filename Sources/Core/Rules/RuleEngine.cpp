/*
 * Folds built-in and user rules into one policy per application, and keeps the user's rules in a
 * file that other processes may also write. A change is held as a function, run at once on the
 * in-memory list and queued until a save succeeds, so that it can be replayed over whatever the
 * file then holds. A load reads on a worker and installs its list on the main thread, unless the
 * save counter has moved meanwhile; a save runs wholly on the main thread under a folder lock.
 */
#include "Core/Rules/RuleEngine.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "Core/Log.hpp"
#include "Core/Rules/DefaultAppRules.hpp"
#include "Core/Rules/RuleEngineConfig.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/MainQueue.hpp"

namespace core {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDomain = "Velloq.Rules";

// The token is expanded only here, and the listed entries go straight to the pattern matcher, so
// it does not nest. A rule without patterns matches nothing.
bool ruleMatches(const AppRule& rule, std::string_view bundleID) {
    for (const auto& pattern : rule.bundleIdentifiers) {
        if (pattern == DefaultAppRules::menuCopyAppsToken) {
            for (const auto& app : DefaultAppRules::menuCopyApps()) {
                if (DefaultAppRules::matches(app, bundleID)) return true;
            }
        } else if (DefaultAppRules::matches(pattern, bundleID)) {
            return true;
        }
    }
    return false;
}

struct StoredRules {
    std::string contents;
    // Nothing when the file does not decode at all.
    std::optional<std::vector<AppRule>> rules;
    std::string error;
    std::vector<std::string> skipped;

    // True also for a file that decoded in part: with one unreadable rule among five, rewriting
    // the file would lose that one, so saveRules backs up the text first.
    bool damaged() const { return !rules || !skipped.empty(); }
};

// Nothing when the file does not exist; throws when it exists but cannot be read, so that an
// unreadable file is never taken for a missing one and replaced.
std::optional<StoredRules> readStoredRules(const fs::path& file) {
    auto contents = files::readExistingFile(file);
    if (!contents) return std::nullopt;
    StoredRules stored;
    stored.contents = std::move(*contents);
    try {
        stored.rules = RuleEngineConfig::decodeSkippingBadRules(stored.contents, stored.skipped).rules;
    } catch (const Error& error) {
        stored.error = error.description();
    }
    return stored;
}

void logSkipped(const StoredRules& stored, const std::string& name) {
    for (const auto& problem : stored.skipped) {
        Log::settings().error("Skipped a rule of {} that cannot be read: {}", pub(name), problem);
    }
}

std::optional<std::vector<AppRule>> readRules(const fs::path& file) {
    const auto name = file.filename().string();
    try {
        if (file.has_parent_path() && fs::is_directory(file.parent_path())) {
            // saveRules writes under the same folder lock, so this cleanup cannot take a temporary
            // file from a running save. The lock ends with this block, before the read.
            files::FolderLock lock(file.parent_path());
            files::removeStaleTemporaries(file);
        }
        auto stored = readStoredRules(file);
        // A user who never made a rule has no file: that is an empty rule set, not a fault.
        if (!stored) {
            Log::settings().info("No rules file {}: no user rules", pub(name));
            return std::vector<AppRule>{};
        }
        // Joins the failure path below, whose empty optional makes loadRules keep the current
        // rules; the empty list returned above replaces them.
        if (!stored->rules) throw Error(kDomain, 1, stored->error);
        logSkipped(*stored, name);
        Log::settings().info("Successfully loaded {} rules from {}", stored->rules->size(), pub(name));
        return std::move(stored->rules);
    } catch (const std::exception& error) {
        Log::settings().error("Failed to load rules from {}: {}", pub(name), std::string(error.what()));
        return std::nullopt;
    }
}

void addOrUpdate(std::vector<AppRule>& rules, AppRule rule) {
    auto existing = rules.end();
    // Only first patterns are compared: with a stored rule for a.x and a.y, a new rule for a.x
    // replaces it, while one for a.y is appended. A rule without patterns is always appended.
    if (!rule.bundleIdentifiers.empty()) {
        existing = std::find_if(rules.begin(), rules.end(), [&](const AppRule& candidate) {
            return !candidate.bundleIdentifiers.empty() &&
                   candidate.bundleIdentifiers.front() == rule.bundleIdentifiers.front();
        });
    }
    if (existing == rules.end()) {
        rules.push_back(std::move(rule));
        return;
    }
    // A rule built afresh by this version carries none of the members a newer one stored.
    if (rule.unknownMembers.is_null()) rule.unknownMembers = existing->unknownMembers;
    *existing = std::move(rule);
}

}  // namespace

RuleEngine::RuleEngine() : alive_(std::make_shared<char>(0)) {}

RuleEngine::~RuleEngine() = default;

RuleEngine& RuleEngine::shared() {
    static RuleEngine engine;
    return engine;
}

const std::vector<AppRule>& RuleEngine::defaultRules() {
    static const std::vector<AppRule> rules = DefaultAppRules::catalog();
    return rules;
}

const std::vector<AppRule>& RuleEngine::userRules() const {
    MainQueue::assertMainThread("RuleEngine");
    return userRules_.get();
}

AppPolicyContext RuleEngine::resolvePolicies(std::string_view bundleID) const {
    MainQueue::assertMainThread("RuleEngine");
    AppPolicyContext policy = AppPolicyContext::defaultPolicy();
    bool explicitMode = false;
    auto apply = [&](const AppRule& rule) {
        if (!ruleMatches(rule, bundleID)) return;
        if (rule.retrievalMode) explicitMode = true;
        // These tests ask whether a field is set, not whether it is true. If a built-in rule sets
        // denyPaste to true, a matching user rule can set it back to false, and one that leaves it
        // unset keeps true.
        if (rule.disabled) policy.disabled = *rule.disabled;
        if (rule.hotkeyOnly) policy.hotkeyOnly = *rule.hotkeyOnly;
        if (rule.denyPaste) policy.denyPaste = *rule.denyPaste;
        if (rule.useMenuCopy) policy.useMenuCopy = *rule.useMenuCopy;
        if (rule.retrievalMode) policy.retrievalMode = *rule.retrievalMode;
        if (rule.gate) policy.gate = *rule.gate;
    };
    for (const auto& rule : defaultRules()) apply(rule);
    for (const auto& rule : userRules()) apply(rule);
    // Menu copy implies its own mode only if no matching rule named one; an explicit axTextControl
    // stays. This must follow both loops, since a later rule can still change either field.
    if (policy.useMenuCopy && policy.retrievalMode == SelectionRetrievalMode::axTextControl &&
        !explicitMode) {
        policy.retrievalMode = SelectionRetrievalMode::menuCopy;
    }
    return policy;
}

void RuleEngine::loadRules(const fs::path& file, std::function<void()> completion) {
    MainQueue::assertMainThread("RuleEngine");
    std::weak_ptr<char> alive = alive_;
    // The save count is captured before the worker starts: with 3 here and 4 on return, a save
    // finished in between and the loaded list is dropped.
    workers_.start("Rules load", [this, alive, file, savesAtStart = saves_, completion = std::move(completion)]() mutable {
        auto rules = readRules(file);
        MainQueue::post([this, alive, savesAtStart, rules = std::move(rules),
                         completion = std::move(completion)]() mutable {
            // The engine is destroyed on the main thread too, so this check cannot race.
            if (rules && alive.lock() && saves_ == savesAtStart) {
                // The edits are replayed but stay queued, because they are still not on disk.
                for (const auto& change : pendingEdits_) change(*rules);
                userRules_.set(std::move(*rules));
            }
            if (completion) completion();
        });
    });
}

bool RuleEngine::saveRules(const fs::path& file) {
    MainQueue::assertMainThread("RuleEngine");
    const auto name = file.filename().string();
    std::size_t count = 0;
    try {
        const auto folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        files::ensurePrivateDirectory(folder);
        // Another process (or engine) saving the same file waits, and its rules are re-read.
        files::FolderLock lock(folder);
        const auto stored = readStoredRules(file);
        auto rules = userRules();
        // Edits are replayed only over the file's rules; the in-memory fallback already contains
        // them.
        if (stored && stored->rules) {
            rules = *stored->rules;
            for (const auto& change : pendingEdits_) change(rules);
        }
        const auto data = RuleEngineConfig{rules}.encode();
        // The copy is made before the write, so a failed backup throws and leaves the original
        // file in place.
        if (stored && stored->damaged()) {
            logSkipped(*stored, name);
            const auto backup = files::writeBeside(file, ".bak", stored->contents);
            Log::settings().warning("Kept a copy of the undecodable rules file as {}",
                                    pub(backup.filename().string()));
        }
        files::atomicWrite(file, data, 0600);
        // Reached only after the write succeeded; an earlier exception leaves the edits queued for
        // the next save.
        pendingEdits_.clear();
        ++saves_;
        count = rules.size();
        if (rules != userRules()) userRules_.set(std::move(rules));
    } catch (const std::exception& error) {
        Log::settings().error("Failed to save rules to {}: {}", pub(name), std::string(error.what()));
        return false;
    }
    Log::settings().info("Successfully saved {} rules to {}", count, pub(name));
    return true;
}

bool RuleEngine::edit(Edit change, const fs::path& saveURL) {
    // The change reaches memory before the disk, so it holds even if the save fails. It must be
    // queued before saveRules, which rebuilds its list from the file and would otherwise drop it.
    auto rules = userRules();
    change(rules);
    userRules_.set(std::move(rules));
    pendingEdits_.push_back(std::move(change));
    return saveRules(saveURL);
}

bool RuleEngine::addOrUpdateRule(AppRule rule, const fs::path& saveURL) {
    // The captured rule is copied on each call, since one edit may run on the in-memory, the
    // loaded and the file's list.
    return edit([rule = std::move(rule)](std::vector<AppRule>& rules) { addOrUpdate(rules, rule); }, saveURL);
}

bool RuleEngine::removeRule(std::string_view id, const fs::path& saveURL) {
    // A rule without patterns has a fresh id on every read, so it is never removed here.
    return edit(
        [id = std::string(id)](std::vector<AppRule>& rules) {
            std::erase_if(rules, [&](const AppRule& rule) {
                return !rule.bundleIdentifiers.empty() && rule.bundleIdentifiers.front() == id;
            });
        },
        saveURL);
}

void RuleEngine::reset() {
    MainQueue::assertMainThread("RuleEngine");
    userRules_.set({});
    // Queued too, because the next save starts from the file's rules and would bring them back. On
    // replay it wipes what earlier edits added, while later ones survive.
    pendingEdits_.push_back([](std::vector<AppRule>& rules) { rules.clear(); });
}

}  // namespace core
