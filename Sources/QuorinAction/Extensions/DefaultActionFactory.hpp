#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Core/Actions/CustomAction.hpp"
#include "Core/Extensions/ActionFactory.hpp"
#include "Core/Settings/ActionOptionReading.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptRunServices.hpp"

namespace app {

/// The application's action factory: the one place where a manifest entry becomes the action it
/// declares (key press, Shortcut, service, URL template, snippet, JavaScript, AppleScript, inline
/// shell, or a package script file), with its identifier, icon, chrome, options, rules and
/// decorations; a group entry becomes the group followed by its sub-actions. Runs no script and
/// shows nothing: an entry that cannot be built is logged on "factory" and skipped. Script paths
/// go through Core's script-path resolver and must name hashed regular files of the package.
///
/// Stateless after construction; safe on any thread (Core calls it from its scan worker).
class DefaultActionFactory final : public core::ActionFactory {
public:
    struct Services {
        /// Where JavaScript actions read their option values (the secret option store).
        std::shared_ptr<const core::ActionOptionReading> optionStore;
        /// What JavaScript actions run with; its integrity registry also checks package scripts.
        JavaScriptRunServices javaScript;
        /// Inline snippets and shell code, package scripts' runner and the custom icons folder.
        std::shared_ptr<const core::CustomActionServices> customActions;
    };

    explicit DefaultActionFactory(Services services);

    /// The entry's one action, decorated; none for a group or an entry that cannot be built.
    core::ActionPtr createAction(const core::ExtensionActionMetadata& metadata, const core::ExtensionMetadata& manifest,
                                 const std::filesystem::path& directory, std::size_t index) const override;
    /// A group and its sub-actions, or the entry's one decorated action, or nothing.
    core::ActionList createActions(const core::ExtensionActionMetadata& metadata,
                                   const core::ExtensionMetadata& manifest, const std::filesystem::path& directory,
                                   std::size_t index) const override;

private:
    core::ActionPtr makeAction(const core::ExtensionActionMetadata& metadata, const core::ExtensionMetadata& manifest,
                               const std::filesystem::path& directory, std::size_t index,
                               const std::optional<std::string>& forcedID,
                               const std::optional<core::ActionIcon>& inheritedIcon) const;
    core::ActionPtr makeFromScriptFile(const core::ExtensionActionMetadata& metadata,
                                       const std::filesystem::path& directory, const std::string& id,
                                       const std::string& title, const core::ActionIcon& icon,
                                       const core::ActionChrome& chrome, const core::ExtensionActionRules& rules,
                                       std::vector<core::ExtensionOption> options) const;
    /// The entry's inline code, else its script file's text when the path is acceptable; read
    /// only to judge what the script produces.
    static std::optional<std::string> scriptContent(const core::ExtensionActionMetadata& metadata,
                                                    const std::filesystem::path& directory);
    static core::ActionPtr decorate(core::ActionPtr action, const core::ExtensionActionMetadata& metadata,
                                    const core::ExtensionMetadata& manifest);
    std::filesystem::path customIconsDirectory() const;

    Services s_;
};

}  // namespace app
