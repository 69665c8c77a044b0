#include "Core/Rules/RuleEngine.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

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

std::optional<std::vector<AppRule>> readRules(const fs::path& file) {
    const auto name = file.filename().string();
    try {
        auto data = files::readFile(file);
        if (!data) throw Error(kDomain, 1, "The file \"" + name + "\" could not be read.");
        auto config = RuleEngineConfig::decode(*data);
        Log::settings().info("Successfully loaded {} rules from {}", config.rules.size(), pub(name));
        return std::move(config.rules);
    } catch (const std::exception& error) {
        Log::settings().error("Failed to load rules from {}: {}", pub(name), std::string(error.what()));
        return std::nullopt;
    }
}

// A rules file that does not decode may hold rules the user typed by hand; the first save over
// it keeps a copy, so that the fix is still possible afterwards.
void keepUndecodableFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;
    auto existing = files::readFile(file);
    if (!existing) {
        throw Error(kDomain, 2, "The existing file \"" + file.filename().string() + "\" could not be read.");
    }
    try {
        RuleEngineConfig::decode(*existing);
        return;
    } catch (const Error&) {
    }
    const auto backup = fs::path(file).concat(".bak");
    files::atomicWrite(backup, *existing, 0600);
    Log::settings().warning("Kept a copy of the undecodable rules file as {}",
                            pub(backup.filename().string()));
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
        if (rule.disabled) policy.disabled = *rule.disabled;
        if (rule.hotkeyOnly) policy.hotkeyOnly = *rule.hotkeyOnly;
        if (rule.denyPaste) policy.denyPaste = *rule.denyPaste;
        if (rule.useMenuCopy) policy.useMenuCopy = *rule.useMenuCopy;
        if (rule.retrievalMode) policy.retrievalMode = *rule.retrievalMode;
        if (rule.gate) policy.gate = *rule.gate;
    };
    for (const auto& rule : defaultRules()) apply(rule);
    for (const auto& rule : userRules()) apply(rule);
    if (policy.useMenuCopy && policy.retrievalMode == SelectionRetrievalMode::axTextControl &&
        !explicitMode) {
        policy.retrievalMode = SelectionRetrievalMode::menuCopy;
    }
    return policy;
}

void RuleEngine::loadRules(const fs::path& file, std::function<void()> completion) {
    MainQueue::assertMainThread("RuleEngine");
    std::weak_ptr<char> alive = alive_;
    std::thread([this, alive, file, completion = std::move(completion)]() mutable {
        auto rules = readRules(file);
        MainQueue::post(
            [this, alive, rules = std::move(rules), completion = std::move(completion)]() mutable {
                // The engine is destroyed on the main thread too, so this check cannot race.
                if (rules && alive.lock()) userRules_.set(std::move(*rules));
                if (completion) completion();
            });
    }).detach();
}

bool RuleEngine::saveRules(const fs::path& file) const {
    MainQueue::assertMainThread("RuleEngine");
    const auto name = file.filename().string();
    const auto& rules = userRules();
    try {
        const auto data = RuleEngineConfig{rules}.encode();
        if (file.has_parent_path()) files::createDirectories(file.parent_path(), 0700);
        keepUndecodableFile(file);
        files::atomicWrite(file, data, 0600);
    } catch (const std::exception& error) {
        Log::settings().error("Failed to save rules to {}: {}", pub(name), std::string(error.what()));
        return false;
    }
    Log::settings().info("Successfully saved {} rules to {}", rules.size(), pub(name));
    return true;
}

bool RuleEngine::addOrUpdateRule(AppRule rule, const fs::path& saveURL) {
    auto rules = userRules();
    auto existing = rules.end();
    if (!rule.bundleIdentifiers.empty()) {
        existing = std::find_if(rules.begin(), rules.end(), [&](const AppRule& candidate) {
            return !candidate.bundleIdentifiers.empty() &&
                   candidate.bundleIdentifiers.front() == rule.bundleIdentifiers.front();
        });
    }
    if (existing != rules.end()) {
        *existing = std::move(rule);
    } else {
        rules.push_back(std::move(rule));
    }
    userRules_.set(std::move(rules));
    return saveRules(saveURL);
}

bool RuleEngine::removeRule(std::string_view id, const fs::path& saveURL) {
    auto rules = userRules();
    // A rule without patterns has a fresh id on every read, so it is never removed here.
    std::erase_if(rules, [&](const AppRule& rule) {
        return !rule.bundleIdentifiers.empty() && rule.bundleIdentifiers.front() == id;
    });
    userRules_.set(std::move(rules));
    return saveRules(saveURL);
}

void RuleEngine::reset() {
    MainQueue::assertMainThread("RuleEngine");
    userRules_.set({});
}

}  // namespace core
