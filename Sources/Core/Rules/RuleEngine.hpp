#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Core/Rules/AppRule.hpp"
#include "Core/Selection/SelectionContext.hpp"
#include "Core/System/Subject.hpp"
#include "Core/System/Workers.hpp"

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
    /// user rules with the file's and calls `completion`. A missing file is an empty rule set; a
    /// file that exists and cannot be read or decoded changes nothing and is logged as an error; a rule that does not decode is skipped and logged while
    /// the others load. Edits not yet saved are applied again over the loaded list; a save that
    /// succeeded meanwhile already holds the file's rules, and the load's list is dropped.
    /// First removes temporary files that interrupted saves left beside the file.
    void loadRules(const std::filesystem::path& file, std::function<void()> completion = {});

    /// Under a lock on the file's folder, re-reads the file and writes {"rules": [...]}: the
    /// file's rules with every edit not yet saved applied (the in-memory rules when the file is
    /// missing or does not decode), atomically, through a symbolic link, folder and file private.
    /// The user rules become what was written. A file that cannot be read is never replaced;
    /// one that does not decode, or holds rules that do not, is first copied beside it
    /// ("<name>.bak", or a unique name when that exists). Logs and answers whether it worked;
    /// after a failure the edits stay in memory and the next save tries them again.
    bool saveRules(const std::filesystem::path& file);

    /// Replaces, in place, the first user rule whose first pattern equals the new rule's first
    /// pattern, else appends; then saves. Answers whether the save worked.
    bool addOrUpdateRule(AppRule rule, const std::filesystem::path& saveURL);
    /// Removes every user rule with this id, then saves (also when none matched). Answers
    /// whether the save worked.
    bool removeRule(std::string_view id, const std::filesystem::path& saveURL);
    /// Empties the user rules without saving (the next save writes the emptied list).
    void reset();

  private:
    using Edit = std::function<void(std::vector<AppRule>&)>;
    bool edit(Edit change, const std::filesystem::path& saveURL);

    Published<std::vector<AppRule>> userRules_;
    // Edits applied in memory and not yet written, in order.
    std::vector<Edit> pendingEdits_;
    // Counts successful saves, so a load can tell that a save overtook it.
    std::uint64_t saves_ = 0;
    // Lets a load that finishes after the engine is gone find that out on the main thread.
    std::shared_ptr<char> alive_;
    // Last: its runs are cancelled before anything they read goes.
    Workers workers_{"Rules"};
};

}  // namespace core
