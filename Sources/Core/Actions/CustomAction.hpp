#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Extensions/ProcessRunner.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/SystemPaths.hpp"

namespace core {

/// What a custom action does, with its parameters.
struct CustomActionType {
    struct OpenURL {
        std::string urlTemplate;
        bool operator==(const OpenURL&) const = default;
    };
    struct TextSnippet {
        std::string templateText;  // stored as "template"
        bool operator==(const TextSnippet&) const = default;
    };
    struct ShellScript {
        std::string script;
        bool replaceSelection = false;
        bool operator==(const ShellScript&) const = default;
    };
    struct JavaScript {
        std::string script;
        bool isAsync = false;
        bool replaceSelection = false;
        bool operator==(const JavaScript&) const = default;
    };

    std::variant<OpenURL, TextSnippet, ShellScript, JavaScript> value;

    static CustomActionType openURL(std::string urlTemplate) { return {OpenURL{std::move(urlTemplate)}}; }
    /// The older name of an open-URL action.
    static CustomActionType webSearch(std::string urlTemplate) { return openURL(std::move(urlTemplate)); }
    static CustomActionType textSnippet(std::string templateText) {
        return {TextSnippet{std::move(templateText)}};
    }
    static CustomActionType shellScript(std::string script, bool replaceSelection) {
        return {ShellScript{std::move(script), replaceSelection}};
    }
    static CustomActionType javaScript(std::string script, bool isAsync, bool replaceSelection) {
        return {JavaScript{std::move(script), isAsync, replaceSelection}};
    }

    bool operator==(const CustomActionType&) const = default;

    /// {"<kind>": {parameters}}.
    json::Json toJson() const;
    /// Takes the first of "openURL", "webSearch", "textSnippet", "shellScript", "javaScript"
    /// present and ignores other keys. Throws core::Error: "Unknown CustomActionType" when no
    /// kind key is present, or the error of a missing or mistyped parameter.
    static CustomActionType fromJson(const json::Json& object);
};

/// Runs the script of a JavaScript custom action; the application implements it. Blocking:
/// called from `perform`, on the performing thread. Throws on failure.
class CustomActionJSRunning {
  public:
    virtual ~CustomActionJSRunning() = default;
    virtual ActionResult run(const std::string& script, bool isAsync, bool replaceSelection,
                             const ActionContext& context, const std::string& actionID) const = 0;
};

/// The process-wide JavaScript runner, installed by the application during start-up. Guarded,
/// because actions are performed off the main thread.
namespace CustomActionJSRunnerRegistry {
std::shared_ptr<const CustomActionJSRunning> runner();
void setRunner(std::shared_ptr<const CustomActionJSRunning> runner);
}  // namespace CustomActionJSRunnerRegistry

/// What custom actions need of the system: the runner of their shell scripts and the folders of
/// custom icons and script outputs. One value shared by all of them; the runner must outlive it.
struct CustomActionServices {
    ProcessRunner& processRunner;
    SystemPaths paths;
};

/// An action the user defines in Settings: open a URL, insert a snippet, run a shell script or
/// a JavaScript. An immutable value; an edit replaces the record.
class CustomAction final : public ConfigurableAction, public ActionWithRules {
  public:
    /// The shell that runs script actions, and its limits.
    static constexpr const char* shellPath = "/bin/zsh";
    static constexpr double scriptTimeout = ProcessRunner::defaultScriptTimeout;
    static constexpr std::int64_t scriptOutputLimit = ProcessRunner::defaultScriptOutputLimit;

    /// Without a chrome the action gets the one derived from its kind (`derivedChrome`). The
    /// services are not part of the record: equality covers the six stored fields only.
    CustomAction(std::shared_ptr<const CustomActionServices> services, std::string id, std::string title,
                 std::string iconName, CustomActionType type,
                 std::optional<ActionChrome> chrome = std::nullopt,
                 std::optional<ExtensionActionRules> rules = std::nullopt);

    /// The services the action runs with, so an edited copy runs with the same.
    const std::shared_ptr<const CustomActionServices>& services() const { return services_; }
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    const std::string& iconName() const { return iconName_; }
    const CustomActionType& type() const { return type_; }
    ActionIcon icon() const override;
    ActionChrome chrome() const override { return chrome_; }
    std::optional<ExtensionActionRules> rules() const override { return rules_; }
    std::string preferenceIconName() const override { return iconName_; }

    /// Without rules: any selection that is not blank.
    bool isEnabled(const ActionContext& context) const override;
    std::optional<ActionMatchInfo> matchInfo(const ActionContext& context) const override;
    /// Open-URL: `None` when the filled template is no URL; in the browser the text came from
    /// when that is a known browser. Snippet: the filled text. Shell: runs the script with the
    /// selection in environment variables and, whole, on standard input; throws the runner's
    /// error, or the output-too-large error when standard output was cut. JavaScript: the installed runner's
    /// result, or an error toast when none is installed.
    ActionResult perform(const ActionContext& context) const override;

    /// The environment of a shell script: `inherited` without any variable of ours, then
    /// `ScriptEnvironment::forSelection`; a variable too long to pass is left out and logged.
    static std::map<std::string, std::string> scriptEnvironment(const ActionContext& context,
                                                                std::map<std::string, std::string> inherited);
    /// The application's own environment.
    static std::map<std::string, std::string> processEnvironment();

    static ActionChrome derivedChrome(const CustomActionType& type);

    json::Json toJson() const;
    /// Throws core::Error when a required key is missing or mistyped.
    static CustomAction fromJson(const json::Json& object, std::shared_ptr<const CustomActionServices> services);

    bool operator==(const CustomAction& other) const;

  private:
    ActionVisibility::Result visibility(const ActionContext& context) const;
    ActionResult performShellScript(const CustomActionType::ShellScript& shell, const ActionContext& context) const;

    std::shared_ptr<const CustomActionServices> services_;
    std::string id_;
    std::string title_;
    std::string iconName_;
    CustomActionType type_;
    ActionChrome chrome_;
    std::optional<ExtensionActionRules> rules_;
};

}  // namespace core

template <>
struct std::hash<core::CustomActionType> {
    std::size_t operator()(const core::CustomActionType& type) const noexcept;
};
