#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Settings/ActionOptionReading.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptRunServices.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"

namespace app {

/// A JavaScript action of an extension package (or a standalone script): performing it checks the
/// required options, reads the script (from the package file, verified, when there is one) and
/// runs it on a new `VelloqJSHost`. An immutable value.
///
///     auto action = std::make_shared<JavaScriptAction>(services, JavaScriptAction::Definition{
///         .id = "com.example.pkg.upper", .title = "Upper", .icon = icon,
///         .options = manifestOptions, .optionStore = catalogueOptionStore, .rules = rules,
///         .isAsync = true, .packageDirectory = root, .entryDirectory = root / "src",
///         .scriptFileURL = root / "src/main.js"});
class JavaScriptAction final : public core::ConfigurableAction, public core::ActionWithRules {
  public:
    using Path = std::filesystem::path;

    struct Definition {
        std::string id = {};
        std::string title = {};
        core::ActionIcon icon = {};
        /// The script when there is no script file.
        std::string scriptCode = {};
        std::vector<core::ExtensionOption> options = {};
        /// None gives `defaultChrome(id)`.
        std::optional<core::ActionChrome> chrome = std::nullopt;
        /// Where option values are read; none reads every option as its default.
        std::shared_ptr<const core::ActionOptionReading> optionStore = nullptr;
        std::optional<core::ExtensionActionRules> rules = std::nullopt;
        bool isAsync = false;
        /// The package's root: the script gets `require` and, for a package's own action, a
        /// data folder.
        std::optional<Path> packageDirectory = std::nullopt;
        /// The entry script's folder inside the package (the root when absent).
        std::optional<Path> entryDirectory = std::nullopt;
        /// The entry script's file inside the package, read verified at every run.
        std::optional<Path> scriptFileURL = std::nullopt;
    };

    JavaScriptAction(JavaScriptRunServices services, Definition definition);

    /// A script badge, and the action itself as its package.
    static core::ActionChrome defaultChrome(const std::string& id);

    std::string id() const override { return d_.id; }
    std::string title() const override { return d_.title; }
    core::ActionIcon icon() const override { return d_.icon; }
    core::ActionChrome chrome() const override { return chrome_; }
    std::vector<core::ExtensionOption> actionOptions() const override { return d_.options; }
    std::optional<core::ExtensionActionRules> rules() const override { return d_.rules; }
    const Definition& definition() const { return d_; }

    /// Without rules: any selection that is not empty.
    bool isEnabled(const core::ActionContext& context) const override;
    std::optional<core::ActionMatchInfo> matchInfo(const core::ActionContext& context) const override;

    /// `perform(context, std::nullopt)`.
    core::ActionResult perform(const core::ActionContext& context) const override;
    /// Missing required options give `OpenConfiguration` and the script does not run. Throws the
    /// integrity error of a package script that is not a package file or changed since the
    /// package was enabled (the latter also turns the extension off), and the host's errors
    /// unchanged. `timeout` in seconds; none is the host's default.
    core::ActionResult perform(const core::ActionContext& context, std::optional<double> timeout) const;

    /// The package's data folder, created when missing: only for an action whose chrome names
    /// its package; none without a package directory.
    std::optional<Path> dataDirectory() const;

    /// The host environment of a run: outputs folder, verified module loading, fetch policy.
    static VelloqJSHost::Environment hostEnvironment(const JavaScriptRunServices& services);

  private:
    JavaScriptRunServices services_;
    Definition d_;
    core::ActionChrome chrome_;
};

}  // namespace app
