#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Core/Rules/AppRule.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/System/Subject.hpp"

namespace core {

/// Holds the user's per-application rules, loads and saves them, and folds the built-in rules
/// and then the user's into the policy of one application. Main thread only; only the file read
/// of `loadRules` runs on a background thread.
class RuleEngine final {
  public:
    RuleEngine();
    ~RuleEngine();
    RuleEngine(const RuleEngine&) = delete;
    RuleEngine& operator=(const RuleEngine&) = delete;

    /// The process's engine, created on first use.
    static RuleEngine& shared();
    /// The built-in rules (`DefaultAppRules::catalog()`), applied before the user's.
    static const std::vector<AppRule>& defaultRules();

    const std::vector<AppRule>& userRules() const;
    /// Publishes every new list of user rules on the main thread.
    const Published<std::vector<AppRule>>& userRulesPublisher() const { return userRules_; }

    /// The default policy with every matching built-in rule and then every matching user rule
    /// applied in order, each overwriting only the fields it sets.
    AppPolicyContext resolvePolicies(std::string_view bundleID) const;

    /// Reads and decodes the file on a background thread, then on the main queue replaces the
    /// user rules with the file's (a file that cannot be read or decoded changes nothing and is
    /// logged) and calls `completion`. An edit made meanwhile is overwritten by a successful load.
    void loadRules(const std::filesystem::path& file, std::function<void()> completion = {});

    /// Writes {"rules": [...]} atomically (folder 0700, file 0600). An existing file that does
    /// not decode is first copied beside it as "<name>.bak". Logs and answers whether it worked;
    /// the in-memory rules are unchanged either way.
    bool saveRules(const std::filesystem::path& file) const;

    /// Replaces, in place, the first user rule whose first pattern equals the new rule's first
    /// pattern, else appends; then saves. Answers whether the save worked.
    bool addOrUpdateRule(AppRule rule, const std::filesystem::path& saveURL);
    /// Removes every user rule with this id, then saves (also when none matched). Answers
    /// whether the save worked.
    bool removeRule(std::string_view id, const std::filesystem::path& saveURL);
    /// Empties the user rules without saving.
    void reset();

  private:
    Published<std::vector<AppRule>> userRules_;
    // Lets a load that finishes after the engine is gone find that out on the main thread.
    std::shared_ptr<char> alive_;
};

}  // namespace core
