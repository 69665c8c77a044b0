#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"

namespace app {

/// An extension's AppleScript: performing it builds the program (`AppleScriptProgram`) from the
/// selection and the source (the package's script file, verified at every run, else the inline
/// source) and hands it to the runner; the printed text is the result. An immutable value.
class AppleScriptAction final : public core::ConfigurableAction, public core::ActionWithRules {
public:
    using Path = std::filesystem::path;
    /// Runs a program; answers its trimmed output or throws. `AppleScriptRunner::shared()` by default.
    using Runner = std::function<std::string(const std::string& program)>;

    struct Definition {
        std::string id = {};
        std::string title = {};
        core::ActionIcon icon = {};
        std::string appleScriptCode = {};
        std::vector<core::ExtensionOption> options = {};
        /// None gives `defaultChrome(id)`.
        std::optional<core::ActionChrome> chrome = std::nullopt;
        std::optional<core::ExtensionActionRules> rules = std::nullopt;
        /// Both or neither: with only one the inline source runs.
        std::optional<Path> scriptFileURL = std::nullopt;
        std::optional<Path> packageDirectory = std::nullopt;
    };

    explicit AppleScriptAction(Definition definition, Runner runner = nullptr,
                               const core::ExtensionIntegrity* integrity = &core::ExtensionIntegrity::shared());

    /// A script badge, the action itself as its package, output none.
    static core::ActionChrome defaultChrome(const std::string& id);

    std::string id() const override { return d_.id; }
    std::string title() const override { return d_.title; }
    core::ActionIcon icon() const override { return d_.icon; }
    core::ActionChrome chrome() const override { return chrome_; }
    std::vector<core::ExtensionOption> actionOptions() const override { return d_.options; }
    std::optional<core::ExtensionActionRules> rules() const override { return d_.rules; }
    const Definition& definition() const { return d_; }

    /// Without rules: any selection that is not empty (spaces count).
    bool isEnabled(const core::ActionContext& context) const override;
    std::optional<core::ActionMatchInfo> matchInfo(const core::ActionContext& context) const override;

    /// `Text` with the output, `Success` for none; a failed run is logged and gives a `Failure`
    /// ("AppleScriptAction", 1, the run's message). Throws the integrity error of a script file
    /// that is not a package file or changed since approval; nothing runs then.
    core::ActionResult perform(const core::ActionContext& context) const override;

private:
    Definition d_;
    core::ActionChrome chrome_;
    Runner runner_;
    const core::ExtensionIntegrity* integrity_;
};

}  // namespace app
