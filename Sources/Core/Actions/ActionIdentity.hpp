#pragma once

#include <optional>
#include <string>

#include "Core/Actions/Action.hpp"

/// Classification of any action from its id and chrome: where it comes from and what the user
/// may do with it. Ids are compared exactly.
namespace core::ActionIdentity {

inline constexpr std::string_view kAIToolsID = "builtin.ai_tools";
inline constexpr std::string_view kCompletionID = "builtin.completion";
inline constexpr std::string_view kUserGroupPrefix = "vgroup.";

bool isBuiltin(const Action& action);
bool isAIPreset(const Action& action);
/// The source names a package, or else the badge does.
bool isExtension(const Action& action);
bool isCompletionPseudoAction(const Action& action);
/// A keyword alias may be bound: no AI, no completions, no group.
bool isBindable(const Action& action);
/// Neither built-in nor AI, no AI launch, no completions.
bool canDuplicate(const Action& action);
/// May be put into a user group: no AI, not the AI tools or completion entry, no group of any
/// kind (an extension's group bar, a group row, a user group).
bool isEligibleForGrouping(const Action& action);
/// The package of the source, else the package named by the badge.
std::optional<std::string> extensionPackageID(const Action& action);

/// The same tests on a chrome already at hand, for list builders that read each chrome once.
bool isAIPreset(const ActionChrome& chrome);
std::optional<std::string> extensionPackageID(const ActionChrome& chrome);

}  // namespace core::ActionIdentity
