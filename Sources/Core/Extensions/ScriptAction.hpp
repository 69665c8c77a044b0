#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Extensions/ProcessRunner.hpp"
#include "Core/Extensions/ScriptEnvironment.hpp"
#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "Core/System/SystemPaths.hpp"

namespace core {

/// Runs one script file of an extension as a child process: the selection goes in through the
/// environment and standard input, and what the script prints becomes the result. An immutable
/// value; the runner and the integrity registry must outlive it.
///
/// The script runs only from an accepted package (a standalone script's package is the folder it
/// lies in), and the process runs the very file whose bytes were verified, not whatever its path
/// names by then. Scripts the user wrote in Settings are custom actions and run without this check.
class ScriptAction final : public ConfigurableAction, public ActionWithRules {
  public:
    using Path = std::filesystem::path;

    /// Without a chrome the action gets `defaultChrome(id)`.
    ScriptAction(ProcessRunner& runner, SystemPaths paths, const ExtensionIntegrity& integrity, std::string id,
                 std::string title, ActionIcon icon, Path scriptURL, std::optional<ActionChrome> chrome = std::nullopt,
                 std::optional<ExtensionActionRules> rules = std::nullopt,
                 std::optional<Path> packageDirectory = std::nullopt);

    /// A script badge, and the action itself as its package.
    static ActionChrome defaultChrome(const std::string& id);

    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    ActionIcon icon() const override { return icon_; }
    ActionChrome chrome() const override { return chrome_; }
    std::optional<ExtensionActionRules> rules() const override { return rules_; }
    const Path& scriptURL() const { return scriptURL_; }
    /// The package's root folder; absent for a standalone script.
    const std::optional<Path>& packageDirectory() const { return packageDirectory_; }

    /// Without rules: any selection that is not blank.
    bool isEnabled(const ActionContext& context) const override;
    std::optional<ActionMatchInfo> matchInfo(const ActionContext& context) const override;

    /// Verifies the script (throws the registry's error: not a package file, files changed, or a
    /// package that was not accepted), checks that it is executable (code 1 otherwise), runs it
    /// with `environment(context)` and the selection on standard input, and maps its output: the
    /// output protocol's JSON, else an existing file it names, else its text exactly as printed,
    /// else success. Throws the runner's errors unchanged, and the output-too-large error when
    /// standard output went past the cap.
    ActionResult perform(const ActionContext& context) const override;

    /// The script's environment: the application's own without any variable of ours, then the
    /// selection's, the action's id and its data folder (shared by every action of a package);
    /// a variable too long to pass is left out.
    ScriptEnvironment::Variables environment(const ActionContext& context,
                                             ScriptEnvironment::Variables inherited = ScriptEnvironment::inherited()) const;

  private:
    std::string dataDirectoryID() const;

    ProcessRunner& runner_;
    SystemPaths paths_;
    const ExtensionIntegrity& integrity_;
    std::string id_;
    std::string title_;
    ActionIcon icon_;
    Path scriptURL_;
    ActionChrome chrome_;
    std::optional<ExtensionActionRules> rules_;
    std::optional<Path> packageDirectory_;
};

}  // namespace core
