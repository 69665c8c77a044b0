#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ActionWithRules.hpp"
#include "Core/Actions/ExtensionOption.hpp"
#include "Core/Extensions/AtomicFlag.hpp"
#include "Core/Settings/ActionOptionReading.hpp"
#include "Core/System/URL.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"

namespace gleaner {
class Clipboard;
}

namespace app {

struct FetchDestinationPolicy;

/// Runs one JavaScript action script in a fresh JavaScriptCore context of its own and turns what
/// the script asked for through its `velloq` object into one action result. Limits: at most
/// four evaluations in flight in the process (a fifth is refused, never queued), a time-out, the
/// caller's cancellation, and for asynchronous scripts a pump that waits for the script's
/// promise. Nothing but the gate's count survives a run. `run` may be called from any thread.
class VelloqJSHost {
  public:
    static constexpr double defaultTimeout = 120;

    /// A clipboard snapshot as the script sees it.
    struct PasteboardContent {
        std::string text;
        std::string html;
        std::string rtf;
        bool hasContent = false;
        bool hasHtml = false;
        bool hasRtf = false;
        std::vector<std::string> types = {};  // of the first item

        /// Reads the clipboard now. Concealed content (the concealed marker, the password
        /// manager's marker, or the hint "secret") gives empty texts and false flags with its
        /// types still listed.
        static PasteboardContent read(gleaner::Clipboard& clipboard);

        bool operator==(const PasteboardContent&) const = default;
    };

    /// One script run.
    struct Request {
        std::string actionID;
        std::string scriptCode;
        core::ActionContext context = {};
        std::vector<core::ExtensionOption> options = {};
        /// Where the options' values are read; none gives every option the empty text.
        const core::ActionOptionReading* optionStore = nullptr;
        std::optional<core::ExtensionActionRules> rules = std::nullopt;  // carried, not read here
        bool isAsync = false;
        std::optional<double> timeout = std::nullopt;  // seconds; none is `defaultTimeout`
        /// The extension package's root: module mode.
        std::optional<std::filesystem::path> packageDirectory = std::nullopt;
        std::optional<std::filesystem::path> entryDirectory = std::nullopt;
        /// A snapshot taken by the caller; none reads the clipboard when the evaluation starts.
        std::optional<PasteboardContent> pasteboardContent = std::nullopt;
        std::optional<std::filesystem::path> dataDirectory = std::nullopt;
    };

    /// What the script asked for, the last call of each kind.
    struct Collected {
        std::optional<core::URL> openURL;
        std::optional<std::string> paste;
        std::optional<std::string> copy;
        std::optional<core::RichPasteboardPayload> pasteContent;
        std::optional<core::RichPasteboardPayload> copyContent;
        std::optional<std::string> cut;
        std::optional<core::StatusFeedback> toast;
        std::optional<core::ConfigurationRequest> configuration;
        std::optional<core::KeyPressSpec> keyPress;
        std::optional<std::string> shortcutName;
        std::optional<std::pair<std::string, std::string>> notification;  // title, body
        std::optional<std::pair<std::string, std::string>> shareService;  // identifier, text
        std::optional<core::FileOutputPayload> file;
        std::optional<std::filesystem::path> copyFile;
        std::optional<std::filesystem::path> saveFile;
        std::optional<std::string> returnValue;
    };

    /// One requested effect; each is the action result it becomes. A shortcut's absent input is
    /// filled with the run's input text when mapped.
    using Effect = std::variant<core::result::Paste, core::result::Copy, core::result::PasteContent,
                                core::result::CopyContent, core::result::Cut, core::result::OpenURL,
                                core::result::File, core::result::CopyFile, core::result::SaveFile,
                                core::result::KeyPress, core::result::RunShortcut, core::result::Notify,
                                core::result::ShareService, core::result::Toast>;

    struct EvaluationResult {
        Collected collected;
        std::vector<Effect> effects;
        std::optional<std::string> exceptionMessage = std::nullopt;
        std::optional<std::string> asyncReturnValue = std::nullopt;
    };

    /// What resolving a module specifier inside a package gave.
    struct ModuleResolution {
        bool ok = false;
        std::filesystem::path path = {};  // the module file
        std::filesystem::path dir = {};   // its folder
        std::string source = {};
        std::string message = {};  // why it failed
    };
    /// Resolves `specifier` from the folder `dir` inside the package at `packageDirectory`.
    using ModuleResolver = std::function<ModuleResolution(
        const std::filesystem::path& packageDirectory, const std::string& dir, const std::string& specifier)>;

    /// Where the run reads what the request does not carry.
    struct Environment {
        /// Files a script hands over as bytes are written here.
        std::filesystem::path outputsDirectory;
        /// The general clipboard, read when a request carries no snapshot; none gives an empty
        /// snapshot.
        gleaner::Clipboard* clipboard = nullptr;
        /// Serves `__resolveModule` in module mode; none answers every specifier with a failure.
        ModuleResolver resolveModule = nullptr;
        /// Where `velloq.fetch` may go; none is `FetchDestinationPolicy::standard()`.
        std::shared_ptr<const FetchDestinationPolicy> fetchPolicy = nullptr;
    };

    explicit VelloqJSHost(Environment environment) : environment_(std::move(environment)) {}

    /// Evaluates the request and returns its result. Throws code 3 at once when four
    /// evaluations are in flight, code 1 when the engine or the context cannot be had, the
    /// time-out error (code 2) and `core::CancellationError` when the current task is cancelled.
    /// A script exception or a rejected promise is not thrown: it becomes an error toast.
    /// Returns only once the evaluation has stopped.
    core::ActionResult run(const Request& request) const;

    // Value readers: script values handed to the bridge into the system's values. None throws;
    // a value that cannot be read gives none.
    static std::optional<std::string> stringValue(const ScriptValues& values, JSValueRef value);
    static std::optional<core::RichPasteboardPayload> parseRichPayload(const ScriptValues& values,
                                                                       JSValueRef value);
    static std::optional<core::FileOutputPayload> parseFilePayload(
        const ScriptValues& values, JSValueRef value, JSValueRef options,
        const std::filesystem::path& outputsDirectory);
    static std::optional<std::string> mimeType(const ScriptValues& values, JSValueRef object);
    static std::optional<std::string> parseFileAction(const ScriptValues& values, JSValueRef value,
                                                      JSValueRef options);
    static std::optional<std::filesystem::path> parseURLFromJS(const ScriptValues& values, JSValueRef value);
    static std::vector<core::KeyPressSpec::KeyModifier> mapModifiers(const ScriptValues& values,
                                                                     JSValueRef list);
    static core::StatusFeedback::Style mapToastStyle(std::string_view style);
    static core::ConfigurationRequest parseConfiguration(const ScriptValues& values, JSValueRef value,
                                                         const std::string& actionID);
    static bool isPromiseLike(const ScriptValues& values, JSValueRef value);

    static core::ActionResult effectResult(const Effect& effect, const std::string& input);
    static core::ActionResult makeActionResult(const EvaluationResult& result, const Request& request);

    /// The options' values as the script sees them: booleans for boolean options ("true" or
    /// "1", trimmed, in any case), texts for the rest; a later identifier replaces an earlier.
    static std::vector<std::pair<std::string, std::variant<bool, std::string>>> optionValues(
        const Request& request);

    /// The script's `velloq.locale` and `velloq.language` for the ICU default locale.
    static std::string localeIdentifier();
    static std::string languageCode();

    /// The entry script of a package run, wrapped with `require`, `module`, `exports`,
    /// `__dirname` and a module cache for the run, then the entry picked from the exports or the
    /// globals: the synchronous form returns the entry's value, the asynchronous one hands it to
    /// the promise. The entry directory enters as a JSON string literal.
    static std::string syncModuleWrappedScript(std::string_view script, const std::string& entryDirectory);
    static std::string asyncModuleWrappedScript(std::string_view script, const std::string& entryDirectory);

    /// The error of a fifth run while four are in flight.
    static core::Error gateRefusal();

    /// The state the bridge functions of one evaluation share (internal).
    struct Run;

  private:
    friend struct VelloqJSBridge;

    struct FetchChannel;
    EvaluationResult evaluate(const Request& request, const core::AtomicFlag& cancellationFlag,
                              const FetchChannel& fetch) const;

    Environment environment_;
};

}  // namespace app
