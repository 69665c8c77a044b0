/*
 * Runs one user script in a fresh JavaScriptCore context and turns what it did into an action
 * result. `run` takes a gate slot, hooks up cancellation and calls `evaluate` on the thread that
 * ScriptRunThread picks. `evaluate` builds the `velloq` object, runs the preludes and the wrapped
 * script, and for an asynchronous request pumps the completion queue until the promise settles.
 * The native functions find the shared `Run` through a thread-local pointer and record into its
 * `collected` and `effects`, so they work just while `evaluate` is on that thread's stack.
 * Requests may outlive the run, so their channel is shared and closed after evaluation.
 */
#include "QuorinAction/Runtimes/JavaScript/VelloqJSHost.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>

#include <nlohmann/json.hpp>

#include "Core/Actions/ActionError.hpp"
#include "Core/Extensions/ShellProcessRunner.hpp"
#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchDestinationPolicy.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchTaskBox.hpp"
#include "QuorinAction/Runtimes/JavaScript/JSNativeFetch.hpp"
#include "QuorinAction/Runtimes/JavaScript/JSExecutionTimeLimit.hpp"
#include "QuorinAction/Runtimes/JavaScript/NativeCallBoundary.hpp"
#include "QuorinAction/Runtimes/JavaScript/PromiseState.hpp"
#include "QuorinAction/Runtimes/JavaScript/RunCompletionQueue.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptRunThread.hpp"
#include "QuorinAction/Runtimes/JavaScript/SyncEvaluationGate.hpp"

namespace app {

namespace {

// The longest single sleep of the pump. Nothing posts to the queue when the time limit passes, so
// this bounds how late the loop notices it; cancellation wakes the queue and does not wait for the
// pass to end.
constexpr std::chrono::milliseconds pumpPass{50};

core::Error contextError(const char* english) {
    return core::Error(std::string(core::actionErrorDomain), 1, core::L(english));
}

// Moves the native `__log` into a closure and deletes it from `console`, so the script reaches it
// through `describe` alone. `console.log('abc', 5)` logs "<string len=3> <number>". Null is tested
// before `typeof`, which would call it an object, and the `try` covers objects whose keys cannot
// be listed.
constexpr const char* consolePrelude = R"JS((function() {
  var log = console.__log;
  delete console.__log;
  function describe(value) {
    if (value === null) return 'null';
    if (value === undefined) return 'undefined';
    var type = typeof value;
    if (type === 'string') return '<string len=' + value.length + '>';
    if (type === 'number') return '<number>';
    if (type === 'boolean') return '<boolean>';
    if (type === 'function') return '<function>';
    if (Array.isArray(value)) return '<Array len=' + value.length + '>';
    if (type === 'object') {
      try { return '<Object keys=[' + Object.keys(value).join(', ') + ']>'; } catch (e) { return '<Object>'; }
    }
    return '<' + type + '>';
  }
  console.log = function() {
    var parts = [];
    for (var i = 0; i < arguments.length; i++) parts.push(describe(arguments[i]));
    log(parts.join(' '));
  };
})();)JS";

// Turns the plain pasteboard properties into accessors: a setter updates the closure's copy, which
// later reads return, and records a copy through the bridge. It reads the starting values from
// `velloq.pasteboard`, so that object must be filled in before this runs. Setting `text` to null
// stores and copies ''. In `content`, the first key present wins: `{ text: 'a', plainText: 'b' }`
// gives 'a', and formats not named keep their old value.
constexpr const char* pasteboardPrelude = R"JS((function() {
  var pasteboard = velloq.pasteboard;
  if (!pasteboard) return;
  var text = pasteboard.text, html = pasteboard.html, rtf = pasteboard.rtf;
  function stored(value) { return value === null || value === undefined ? '' : String(value); }
  function first(object, keys) {
    for (var i = 0; i < keys.length; i++) if (object[keys[i]] !== undefined) return object[keys[i]];
    return undefined;
  }
  Object.defineProperty(pasteboard, 'text', { configurable: true, enumerable: true,
    get: function() { return text; },
    set: function(value) { text = stored(value); velloq.copy(text); } });
  Object.defineProperty(pasteboard, 'html', { configurable: true, enumerable: true,
    get: function() { return html; },
    set: function(value) { html = stored(value); velloq.copyContent({ html: html }); } });
  Object.defineProperty(pasteboard, 'rtf', { configurable: true, enumerable: true,
    get: function() { return rtf; },
    set: function(value) { rtf = stored(value); velloq.copyContent({ rtf: rtf }); } });
  Object.defineProperty(pasteboard, 'content', { configurable: true, enumerable: true,
    get: function() { return { 'public.utf8-plain-text': text, 'public.html': html, 'public.rtf': rtf }; },
    set: function(value) {
      if (value !== null && typeof value === 'object') {
        var t = first(value, ['public.utf8-plain-text', 'text', 'plainText']);
        if (t !== undefined) text = stored(t);
        var h = first(value, ['public.html', 'html']);
        if (h !== undefined) html = stored(h);
        var r = first(value, ['public.rtf', 'rtf']);
        if (r !== undefined) rtf = stored(r);
      }
      velloq.copyContent(value);
    } });
})();)JS";

// An unknown id gives undefined. The text has no closing semicolon of its own; `setupPrelude` adds
// it when joining.
constexpr const char* optionPrelude = "velloq.option = function(id) { return velloq.options[id]; }";

// Picks a text by falling back from the exact language to the general one. With language "zh-Hans"
// and locale "zh_CN" it tries zh-Hans, zh_CN, zh and en, then takes the first key there is. An
// empty text counts as missing, because the test is for truth.
constexpr const char* i18nPrelude = R"JS(velloq.i18n = function(texts) {
  if (!texts) return '';
  var language = velloq.language, locale = velloq.locale;
  var keys = [language, locale, String(language).split('-')[0], 'en'];
  for (var i = 0; i < keys.length; i++) if (texts[keys[i]]) return texts[keys[i]];
  var all = Object.keys(texts);
  return all.length ? texts[all[0]] : '';
};)JS";

// Starts the entry function and routes its outcome to the native promise: a throw rejects, a
// thenable settles later through its two handlers, and a plain value resolves at once. It returns
// null because the asynchronous path reads its result from the promise, not from the evaluation's
// value.
constexpr const char* dispatchFunction = R"JS(function __velloq_dispatch(entry, selection, options) {
  var result;
  try { result = entry(selection, options); } catch (error) { velloq.__reject(error); return null; }
  if (result !== null && result !== undefined && typeof result.then === 'function') {
    result.then(function(value) { velloq.__resolve(value); }, function(error) { velloq.__reject(error); });
  } else {
    velloq.__resolve(result);
  }
  return null;
}
)JS";

// Helpers of the native fetch that the script does not see: the string-valued header entries
// as a flat name, value list, and the response object handed to the request's `resolve` (one
// call into the engine per answer).
constexpr const char* fetchHelpers = R"JS([function(headers) {
  var entries = [];
  if (headers !== null && typeof headers === 'object') {
    var names = Object.keys(headers);
    for (var i = 0; i < names.length; i++) {
      var value = headers[names[i]];
      if (typeof value === 'string') entries.push(names[i], value);
    }
  }
  return entries;
}, function(resolve, status, body, parse) {
  resolve({ status: status, ok: status >= 200 && status < 300,
            text: function() { return body; }, json: function() { return parse(body); } });
}])JS";

// The CommonJS loader behind `require`. The cache is keyed by resolved path, so two specifiers for
// one file share a module. The exports are stored before the body runs, so a circular `require`
// gets the partly filled object instead of recursing, and stored again afterwards because the body
// may have replaced `module.exports`. Each module's own `require` is bound to its directory, which
// makes relative specifiers resolve from there.
constexpr const char* modulePrelude = R"JS(var __moduleCache = {};
function __require(dir, specifier) {
  var answer = velloq.__resolveModule(dir, specifier);
  if (!answer.ok) throw new Error(answer.message);
  var cached = __moduleCache[answer.path];
  if (cached !== undefined) return cached;
  var module = { exports: {} };
  __moduleCache[answer.path] = module.exports;
  var body = new Function('require', 'module', 'exports', '__dirname', answer.source);
  body(__require.bind(null, answer.dir), module, module.exports, answer.dir);
  __moduleCache[answer.path] = module.exports;
  return module.exports;
}
)JS";

// Chooses the function to call once the package script has run. An exported function wins, unless
// the script also declares a different `action` and the export is not itself named "action":
// `module.exports = function helper() {}` beside `function action() {}` gives `action`. Next come
// the exported members `action` and `main`, then the same names as globals; null means there is
// nothing to call.
constexpr const char* moduleEntry = R"JS((function() {
  if (typeof module.exports === 'function') {
    if (typeof action === 'function' && action !== module.exports && module.exports.name !== 'action') return action;
    return module.exports;
  }
  if (module.exports && typeof module.exports.action === 'function') return module.exports.action;
  if (module.exports && typeof module.exports.main === 'function') return module.exports.main;
  if (typeof action === 'function') return action;
  if (typeof main === 'function') return main;
  return null;
})())JS";

// Each evaluation costs the engine far more than the few lines in it, so the preludes of a run
// go in as one: the console's, then the pasteboard's, the options' and i18n's (the console's
// touches nothing the bridge holds, so running it after the bridge is built changes nothing).
// It is one line, every statement closed by its semicolon, so that a script evaluated right
// after it on the same line keeps its line numbers.
const std::string& setupPrelude() {
    // Built once and shared by later runs, as the text does not depend on the request.
    static const std::string text = [] {
        auto joined = std::string(consolePrelude) + "\n" + pasteboardPrelude + "\n" + optionPrelude + ";\n" +
                      i18nPrelude + "\n";
        // With the line breaks gone, a `//` comment in a prelude would swallow the rest of the
        // text, and a statement relying on automatic semicolons would run into the next one.
        std::replace(joined.begin(), joined.end(), '\n', ' ');
        return joined;
    }();
    return text;
}

// The preludes of an asynchronous run with the fetch helpers last, so the one evaluation gives
// the helpers.
const std::string& asyncSetup() {
    // The evaluation's value is its last expression, the array of two helpers. The semicolon that
    // ends the i18n prelude matters here: without it, the `[` would index the function just
    // assigned. No user script follows in this evaluation, so the added line break shifts no line
    // numbers.
    static const std::string text = setupPrelude() + "\n" + fetchHelpers;
    return text;
}

/// A path as a JavaScript string literal: JSON's escapes, and the two line separators that JSON
/// leaves alone but older script engines end a line at.
std::string stringLiteral(const std::string& text) {
    // Invalid UTF-8 is replaced twice over, by the lossy decoding and by `dump`'s error handler;
    // in its default strict mode `dump` would throw on it.
    std::string literal =
        nlohmann::json(core::text::decodeUTF8Lossy(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Each separator is three bytes in UTF-8 and becomes a six-character escape, so the search
    // resumes at `at + 6`, just past the text put in.
    for (const auto& [from, to] : {std::pair{"\xE2\x80\xA8", "\\u2028"}, std::pair{"\xE2\x80\xA9", "\\u2029"}}) {
        for (auto at = literal.find(from); at != std::string::npos; at = literal.find(from, at + 6)) {
            literal.replace(at, 3, to);
        }
    }
    return literal;
}

// Lays out a package script: loader, module variables, the script, then a call that picks and runs
// the entry function. The script sits at the top level here, not in a function body, so its
// declarations are global and a top-level `return` is a syntax error, unlike in `wrappedScript`.
std::string moduleWrappedScript(std::string_view script, const std::string& entryDirectory, bool isAsync) {
    const auto directory = stringLiteral(entryDirectory);
    std::string text;
    if (isAsync) text += dispatchFunction;
    text += modulePrelude;
    // The script's own `require` starts from the entry directory; nested modules get theirs from
    // `__require`. The directory is inserted as an escaped literal, so quotes or backslashes in a
    // path cannot end the string.
    text += "var require = __require.bind(null, " + directory + ");\n";
    text += "var module = { exports: {} };\nvar exports = module.exports;\nvar __dirname = " + directory + ";\n";
    text += "var selection = velloq.input.text;\nvar options = velloq.options;\n";
    text += script;
    // The line break ends a trailing `//` comment in the script, and the semicolon keeps the
    // following parenthesis from being read as a call on the script's last expression.
    text += "\n;(function(entry) {\n";
    // An asynchronous package without an entry function resolves with null itself; otherwise the
    // promise would stay unsettled and the pump would run until the time limit.
    text += isAsync ? "  if (entry) return __velloq_dispatch(entry, selection, options);\n"
                      "  velloq.__resolve(null);\n  return null;\n"
                    : "  return entry ? entry(selection, options) : null;\n";
    text += "})(";
    // As the argument of the closing call, the choice of entry is evaluated after the script above
    // it, when the exports and declarations are in place.
    text += moduleEntry;
    text += ")";
    return text;
}

// The script sits inside the function body, so a top-level `return` ends it with its value.
std::string wrappedScript(const VelloqJSHost::Request& request) {
    // A package directory selects the module form. Without an entry directory, `require` and
    // `__dirname` start from the package's root.
    if (request.packageDirectory) {
        const auto& directory = request.entryDirectory ? *request.entryDirectory : *request.packageDirectory;
        return request.isAsync ? VelloqJSHost::asyncModuleWrappedScript(request.scriptCode, directory.string())
                               : VelloqJSHost::syncModuleWrappedScript(request.scriptCode, directory.string());
    }
    std::string script;
    if (request.isAsync) script += dispatchFunction;
    // `selection` and `options` are locals of the wrapping function, so the user's code can use
    // them as free names; the entry function also receives them as arguments.
    script += "(function() {\nvar selection = velloq.input.text;\nvar options = velloq.options;\n";
    script += request.scriptCode;
    // `typeof` is used because it does not throw for a name the script did not declare. `action`
    // is preferred to `main`, and with neither the promise is resolved with null so the pump can
    // end.
    if (request.isAsync) {
        script +=
            "\n;if (typeof action === 'function') return __velloq_dispatch(action, selection, options);\n"
            "if (typeof main === 'function') return __velloq_dispatch(main, selection, options);\n"
            "velloq.__resolve(null);\nreturn null;\n})()";
    } else {
        script +=
            "\n;if (typeof action === 'function') return action(selection, options);\n"
            "if (typeof main === 'function') return main(selection, options);\n"
            "return null;\n})()";
    }
    return script;
}

/// A context in a group of its own, released (with everything protected in it) when this goes.
class ScriptContext {
  public:
    // Either creation can fail and leave `context_` null, so the caller checks `get()` before
    // using the context.
    explicit ScriptContext(const JavaScriptCoreLibrary& js) : js_(js) {
        group_ = js_.JSContextGroupCreate();
        if (group_) context_ = js_.JSGlobalContextCreateInGroup(group_, nullptr);
    }
    ~ScriptContext() {
        // Values are unprotected while their context still exists, then the context is released,
        // and the group last.
        if (context_) {
            for (JSValueRef value : protected_) js_.JSValueUnprotect(context_, value);
            js_.JSGlobalContextRelease(context_);
        }
        if (group_) js_.JSContextGroupRelease(group_);
    }
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    JSGlobalContextRef get() const { return context_; }
    /// Keeps `value` alive until the context goes.
    void protect(JSValueRef value) {
        if (!value) return;
        js_.JSValueProtect(context_, value);
        protected_.push_back(value);
    }
    /// Undoes one `protect` of `value` before the context goes.
    void unprotect(JSValueRef value) {
        // A value protected twice has two entries, and one is removed per call. The search runs
        // from the back, where recently protected values are.
        const auto kept = std::find(protected_.rbegin(), protected_.rend(), value);
        if (kept == protected_.rend()) return;
        js_.JSValueUnprotect(context_, value);
        // `erase` needs a forward iterator, and a reverse iterator's `base()` is one element
        // further on. In [a, b, c] with `kept` at b, `kept.base()` is c and
        // `std::next(kept).base()` is b.
        protected_.erase(std::next(kept).base());
    }

  private:
    const JavaScriptCoreLibrary& js_;
    JSContextGroupRef group_ = nullptr;
    JSGlobalContextRef context_ = nullptr;
    std::vector<JSValueRef> protected_;
};

}  // namespace

// Adds nothing to the base; it gives the channel a type nested in the host that can be passed
// wherever JSNativeFetch takes its `Channel`.
struct VelloqJSHost::FetchChannel : JSNativeFetch::Channel {};

/// What the bridge functions of one evaluation share. Only the evaluating thread touches it.
struct VelloqJSHost::Run {
    // The references point at the caller's objects and at locals of `evaluate`, so a `Run` must
    // not outlive that call.
    const VelloqJSHost& host;
    const Request& request;
    const ScriptValues& values;
    ScriptContext& context;
    const FetchChannel& fetch;
    // `collected` keeps the latest value of each kind, while `effects` keeps the recorded calls in
    // order. After paste('a'), copy('b'), paste('c'), `collected` has paste "c" and copy "b", and
    // `effects` has three entries.
    Collected collected = {};
    std::vector<Effect> effects = {};
    // Set for asynchronous runs alone. `settle` dereferences it without a check, which holds
    // because `__resolve` and `__reject` are attached in those runs and no others.
    PromiseState* promise = nullptr;
    // The fetch helpers, protected in the context.
    JSObjectRef headerEntries = nullptr;
    // Called once per successful answer with the request's `resolve`, the status, the body and
    // `parseJSON`, which becomes the response's JSON parser.
    JSObjectRef resolveResponse = nullptr;
    JSValueRef parseJSON = nullptr;
};

namespace {

// The bridge functions find their run here: each evaluation has a thread of its own.
thread_local VelloqJSHost::Run* currentRun = nullptr;

// Publishes the run to the native callbacks for the length of a scope. The destructor clears the
// pointer instead of restoring an earlier one, so two evaluations must not be nested on one
// thread.
class CurrentRun {
  public:
    explicit CurrentRun(VelloqJSHost::Run& run) { currentRun = &run; }
    ~CurrentRun() { currentRun = nullptr; }
    CurrentRun(const CurrentRun&) = delete;
    CurrentRun& operator=(const CurrentRun&) = delete;
};

}  // namespace

// The members of the `velloq` object, each a native function of the engine.
struct VelloqJSBridge {
    using Run = VelloqJSHost::Run;

    // The arguments of one call from the script. The array is the engine's and is valid during the
    // callback alone, so a value needed later must be converted or protected before returning.
    struct Call {
        Run& run;
        const ScriptValues values;
        std::size_t count;
        const JSValueRef* arguments;

        JSValueRef at(std::size_t index) const {
            // A missing argument reads as undefined, as it would in JavaScript, so the bodies need
            // no count checks.
            return index < count ? arguments[index] : values.undefined();
        }
        /// A string argument as the engine converts it.
        std::string text(std::size_t index) const { return values.text(at(index)).value_or(""); }
        /// An optional string argument: none when absent, "undefined" or "null".
        std::optional<std::string> optionalText(std::size_t index) const {
            if (!values.isPresent(at(index))) return std::nullopt;
            auto value = values.text(at(index));
            if (!value || *value == "undefined" || *value == "null") return std::nullopt;
            return value;
        }
    };

    /// A member's name as a template argument, so each native function knows what it is called.
    template <std::size_t N>
    struct Name {
        // The array has to be public for the type to serve as a template argument. N counts the
        // closing NUL: "paste" has N = 6 and `view()` gives 5 characters.
        char text[N];
        constexpr Name(const char (&name)[N]) { std::copy_n(name, N, text); }
        constexpr std::string_view view() const { return {text, N - 1}; }
    };

    template <Name Member, void (*Body)(const Call&)>
    static JSValueRef function(JSContextRef context, JSObjectRef, JSObjectRef, std::size_t count,
                               const JSValueRef arguments[], JSValueRef* exception) {
        // Each pair of name and body gets its own instantiation with the plain C signature the
        // engine calls, so a function carries no state and has to find its run here. Outside an
        // evaluation there is none, and nothing happens.
        if (!currentRun) return nullptr;
        const Call call{*currentRun, ScriptValues(currentRun->values.js(), context), count, arguments};
        // Gives the body's exceptions to the boundary, which reports them under the member's name.
        // A body that returns normally makes the script see undefined.
        return NativeCallBoundary::call(call.values, Member.view(), exception, [&] {
            Body(call);
            return call.values.undefined();
        });
    }

    template <Name Member, void (*Body)(const Call&)>
    static void attach(const ScriptValues& values, JSObjectRef object) {
        attach(values, object, Member.view(), function<Member, Body>);
    }

    static void fileNotFound(Run& run) {
        // The user gets a toast and the script gets no exception. It goes into `effects`, not
        // `collected`, so a file object the script returns afterwards is no longer acted on.
        run.effects.push_back(core::result::Toast{
            core::StatusFeedback{core::L("File not found"), core::StatusFeedback::Style::error}});
    }

    static void paste(const Call& call) {
        auto text = call.text(0);
        // Copied here first and moved into the effect afterwards; the order matters, since the
        // moved-from text would be left unspecified. The functions below follow the same pattern.
        call.run.collected.paste = text;
        call.run.effects.push_back(core::result::Paste{std::move(text)});
    }
    static void copy(const Call& call) {
        auto text = call.text(0);
        call.run.collected.copy = text;
        call.run.effects.push_back(core::result::Copy{std::move(text)});
    }
    static void pasteContent(const Call& call) {
        auto payload = VelloqJSHost::parseRichPayload(call.values, call.at(0));
        // A payload that cannot be parsed records nothing and raises nothing in the script.
        if (!payload) return;
        call.run.collected.pasteContent = payload;
        call.run.effects.push_back(core::result::PasteContent{std::move(*payload)});
    }
    static void copyContent(const Call& call) {
        auto payload = VelloqJSHost::parseRichPayload(call.values, call.at(0));
        if (!payload) return;
        call.run.collected.copyContent = payload;
        call.run.effects.push_back(core::result::CopyContent{std::move(*payload)});
    }
    static void cut(const Call& call) {
        auto text = call.text(0);
        call.run.collected.cut = text;
        call.run.effects.push_back(core::result::Cut{std::move(text)});
    }
    static void openURL(const Call& call) {
        const auto text = call.text(0);
        // An empty text is ruled out before parsing; like an unparsable one, it leaves no record.
        auto url = text.empty() ? std::nullopt : core::URL::parse(text);
        if (!url) return;
        call.run.collected.openURL = url;
        call.run.effects.push_back(core::result::OpenURL{std::move(*url)});
    }
    static void recordCopyFile(Run& run, const std::filesystem::path& url) {
        run.collected.copyFile = url;
        run.effects.push_back(core::result::CopyFile{url});
    }
    static void recordSaveFile(Run& run, const std::filesystem::path& url) {
        run.collected.saveFile = url;
        run.effects.push_back(core::result::SaveFile{url});
    }
    static void file(const Call& call) {
        // The file is looked up before the action is read, so a file that cannot be found gives
        // the same toast whatever the script wanted done with it.
        auto payload = VelloqJSHost::parseFilePayload(call.values, call.at(0), call.at(1),
                                                      call.run.host.environment_.outputsDirectory);
        if (!payload) return fileNotFound(call.run);
        const auto action = VelloqJSHost::parseFileAction(call.values, call.at(0), call.at(1));
        // Copy and save keep just the file's URL and share their recording with `copyFile` and
        // `saveFile`; another action, or none, passes the whole payload on.
        if (action == "copy" || action == "copyfile") return recordCopyFile(call.run, payload->url());
        if (action == "save" || action == "savefile") return recordSaveFile(call.run, payload->url());
        call.run.collected.file = payload;
        call.run.effects.push_back(core::result::File{std::move(*payload)});
    }
    static void copyFile(const Call& call) {
        const auto url = VelloqJSHost::parseURLFromJS(call.values, call.at(0));
        if (!url) return fileNotFound(call.run);
        recordCopyFile(call.run, *url);
    }
    static void saveFile(const Call& call) {
        const auto url = VelloqJSHost::parseURLFromJS(call.values, call.at(0));
        if (!url) return fileNotFound(call.run);
        recordSaveFile(call.run, *url);
    }
    static void keyPress(const Call& call) {
        core::KeyPressSpec spec{call.text(0), VelloqJSHost::mapModifiers(call.values, call.at(1))};
        call.run.collected.keyPress = spec;
        call.run.effects.push_back(core::result::KeyPress{std::move(spec)});
    }
    static void runShortcut(const Call& call) {
        auto name = call.text(0);
        call.run.collected.shortcutName = name;
        call.run.effects.push_back(core::result::RunShortcut{std::move(name), call.optionalText(1)});
    }
    static void notify(const Call& call) {
        auto title = call.text(0), body = call.text(1);
        call.run.collected.notification = std::pair(title, body);
        call.run.effects.push_back(core::result::Notify{std::move(title), std::move(body)});
    }
    static void shareService(const Call& call) {
        auto identifier = call.text(0);
        // Without a text, or with one that reads "undefined" or "null", the current selection is
        // shared.
        auto text = call.optionalText(1).value_or(call.run.request.context.selection.text);
        call.run.collected.shareService = std::pair(identifier, text);
        call.run.effects.push_back(core::result::ShareService{std::move(identifier), std::move(text)});
    }
    // Recorded in `collected` alone, so a later toast replaces an earlier one, and a toast does
    // not stop a returned file object from taking effect.
    static void toast(const Call& call) {
        core::StatusFeedback feedback{call.text(0)};
        feedback.style = VelloqJSHost::mapToastStyle(call.optionalText(1).value_or("info"));
        // Without a third argument the feedback keeps its default. With one, the member decides,
        // so an empty object gives false.
        if (call.values.isPresent(call.at(2))) {
            feedback.keepVisible = call.values.truth(call.values.member(call.at(2), "keepVisible"));
        }
        call.run.collected.toast = std::move(feedback);
    }
    static void requireConfiguration(const Call& call) {
        call.run.collected.configuration =
            VelloqJSHost::parseConfiguration(call.values, call.at(0), call.run.request.actionID);
    }
    static void settle(const Call& call, bool resolved) {
        auto& promise = *call.run.promise;
        const JSValueRef value = call.at(0);
        // The winning value is protected, because the pump reads it after this callback has
        // returned and the engine could have collected it by then. A value that lost the race is
        // not stored and needs no protection.
        if (resolved ? promise.resolve(value) : promise.reject(value)) call.run.context.protect(value);
    }
    static void resolve(const Call& call) { settle(call, true); }
    static void reject(const Call& call) { settle(call, false); }

    // A callback of its own rather than an instance of `function`, because it has to return an
    // object and that template returns undefined.
    static JSValueRef resolveModule(JSContextRef context, JSObjectRef, JSObjectRef, std::size_t count,
                                    const JSValueRef arguments[], JSValueRef* exception) {
        if (!currentRun) return nullptr;
        const Call call{*currentRun, ScriptValues(currentRun->values.js(), context), count, arguments};
        return NativeCallBoundary::call(call.values, "__resolveModule", exception,
                                        [&] { return moduleResolution(call); });
    }
    static JSValueRef moduleResolution(const Call& call) {
        const auto& resolver = call.run.host.environment_.resolveModule;
        VelloqJSHost::ModuleResolution resolution;
        if (resolver) {
            try {
                // The package directory can be dereferenced because `evaluate` attaches this
                // member for package requests alone.
                resolution = resolver(*call.run.request.packageDirectory, call.text(0), call.text(1));
            } catch (const std::exception& error) {
                // A resolver's exception becomes the answer's message, so `__require` throws an
                // Error with that text instead of the boundary's general one.
                resolution = {.message = core::StatusFeedback::fromError(error).message};
            }
        } else {
            resolution.message = core::L("Modules are not available");
        }
        const auto& values = call.values;
        JSObjectRef object = values.object();
        // The fields match what `__require` reads: `path` is the cache key, `dir` the base for
        // nested specifiers, `source` the body to compile. A refusal carries `message` instead.
        values.set(object, "ok", values.boolean(resolution.ok));
        if (resolution.ok) {
            values.set(object, "path", values.string(resolution.path.string()));
            values.set(object, "dir", values.string(resolution.dir.string()));
            values.set(object, "source", values.string(resolution.source));
        } else {
            values.set(object, "message", values.string(resolution.message));
        }
        return object;
    }

    /// `velloq.fetch(url, options)`: a promise that the request's outcome settles. The engine
    /// makes the promise and its functions: no script function runs for it, and none is compiled
    /// in each run's new context. Whatever goes wrong before the request is under way rejects
    /// the promise instead of throwing, as it did when a script's promise executor started it.
    static JSValueRef fetch(JSContextRef context, JSObjectRef, JSObjectRef, std::size_t count,
                            const JSValueRef arguments[], JSValueRef* exception) {
        if (!currentRun) return nullptr;
        const Call call{*currentRun, ScriptValues(currentRun->values.js(), context), count, arguments};
        JSObjectRef resolve = nullptr, reject = nullptr;
        // If the promise cannot be made, the engine's exception is already in `exception` and
        // there is nothing to reject.
        JSObjectRef promise = call.values.js().JSObjectMakeDeferredPromise(context, &resolve, &reject, exception);
        if (!promise || !resolve || !reject) return nullptr;
        JSValueRef failure = nullptr;
        // The boundary writes to a local slot instead of `exception`, so a C++ failure does not
        // throw in the script; it comes back in `failure` and rejects the promise below.
        NativeCallBoundary::call(call.values, "fetch", &failure, [&] {
            startFetch(call, resolve, reject);
            return nullptr;
        });
        if (failure) call.values.invoke(reject, {failure}, nullptr);
        return promise;
    }
    /// The URL argument as `String(url)` gives it; none when converting it threw (`thrown`).
    static std::optional<std::string> urlText(const Call& call, JSValueRef* thrown) {
        const auto& values = call.values;
        const JSValueRef url = call.at(0);
        // A symbol has no string conversion of its own, but `String` describes it.
        if (values.js().JSValueGetType(values.context(), url) == kJSTypeSymbol) {
            // Turning a symbol into a string throws, while `String(Symbol('a'))` gives
            // "Symbol(a)". That text then goes through the URL check like another.
            return values.text(values.call(values.member(values.global(), "String"), {url}, thrown));
        }
        JSStringRef string = values.js().JSValueToStringCopy(values.context(), url, thrown);
        if (!string) return std::nullopt;
        auto text = ScriptValues::utf8(values.js(), string);
        values.js().JSStringRelease(string);
        return text;
    }
    // Checks the URL and the destination, builds the request and starts it. Each refusal rejects
    // the promise and returns before a task exists, so the two functions need protecting just once
    // a request has been made.
    static void startFetch(const Call& call, JSObjectRef resolve, JSObjectRef reject) {
        auto& run = call.run;
        const auto& values = call.values;
        const auto fail = [&](JSValueRef error) { values.invoke(reject, {error}, nullptr); };
        JSValueRef thrown = nullptr;
        const auto text = urlText(call, &thrown);
        // An exception from the script's own conversion, such as a throwing `toString`, is passed
        // on as the reason unchanged.
        if (!text) return fail(thrown ? thrown : JSNativeFetch::jsError(values, "Invalid URL"));
        const auto url = core::URL::parse(*text);
        if (!url) return fail(JSNativeFetch::jsError(values, "Invalid URL: " + *text));
        const auto& policy = *run.fetch.policy;
        // A policy without an `allowsURL` function refuses the destination, so leaving it unset
        // does not open the network.
        if (!policy.allowsURL || !policy.allowsURL(*url)) {
            return fail(JSNativeFetch::jsError(values, "Destination not allowed: " + *text));
        }

        // Nothing may be thrown through the engine's frames.
        try {
            // Options that are not an object give nothing: no lookup then.
            const JSObjectRef options = values.asObject(call.at(1));
            static const JSStringRef headersName = ScriptValues::keptName(values.js(), "headers");
            // The helper lists no entry for anything but an object: no call into the engine then.
            const JSValueRef headerObject = values.property(options, headersName);
            JSValueRef headers = nullptr;
            if (values.isObject(headerObject)) {
                JSValueRef headersThrown = nullptr;
                headers = values.invoke(run.headerEntries, {headerObject}, &headersThrown);
                // If reading the headers throws, as a getter may, the request is built without
                // this list rather than rejected.
                if (headersThrown) headers = nullptr;
            }
            auto httpRequest = JSNativeFetch::makeRequest(values, *url, options, headers, policy);
            // The engine cannot see the handles held in the C++ completion below, so both
            // functions are protected before the request starts. `settleFetch` undoes this; for a
            // request that does not get that far, the context's destructor does.
            run.context.protect(resolve);
            run.context.protect(reject);
            JSNativeFetch::start(run.fetch, std::move(httpRequest),
                                 [resolve, reject](const JSNativeFetch::Outcome& outcome) {
                                     // Reads the thread's run when the answer is delivered instead
                                     // of capturing it, so an answer arriving with no evaluation
                                     // current is dropped.
                                     if (currentRun) settleFetch(*currentRun, resolve, reject, outcome);
                                 });
        } catch (const std::exception& error) {
            fail(JSNativeFetch::jsError(values, "Fetch failed: " + std::string(error.what())));
        }
    }

    /// Hands a request's outcome to the script, on the evaluating thread; the request's
    /// functions are no longer kept then.
    static void settleFetch(Run& run, JSObjectRef resolve, JSObjectRef reject, const JSNativeFetch::Outcome& outcome) {
        const auto& values = run.values;
        // `failure` set means the request gave no response to show. An HTTP error status is not a
        // failure: a 404 resolves the promise with `ok` false, since `ok` covers 200 to 299.
        if (outcome.failure) {
            values.invoke(reject, {JSNativeFetch::jsError(values, *outcome.failure)}, nullptr);
        } else {
            values.invoke(run.resolveResponse,
                          {resolve, values.number(outcome.status), values.string(JSNativeFetch::bodyText(outcome.body)),
                           run.parseJSON},
                          nullptr);
        }
        // Balances the two `protect` calls in `startFetch`, after the last use of the functions,
        // so a script with many requests does not keep their promises until the context goes.
        run.context.unprotect(resolve);
        run.context.unprotect(reject);
    }

    /// The response's `json()`: an object or an array, or it throws "Invalid JSON response".
    static JSValueRef parseJSON(JSContextRef context, JSObjectRef, JSObjectRef, std::size_t count,
                                const JSValueRef arguments[], JSValueRef* exception) {
        if (!currentRun) return nullptr;
        const ScriptValues values(currentRun->values.js(), context);
        // Reported under "fetch", the member the script knows, as this function has no name of its
        // own on the bridge.
        return NativeCallBoundary::call(values, "fetch", exception,
                                        [&] { return parsedJSON(values, count, arguments, exception); });
    }
    static JSValueRef parsedJSON(const ScriptValues& values, std::size_t count, const JSValueRef arguments[],
                                 JSValueRef* exception) {
        const JSContextRef context = values.context();
        const auto& js = values.js();
        // The body's own engine string: made from valid UTF-8, it would come back from UTF-8 the same.
        JSStringRef body = count > 0 ? js.JSValueToStringCopy(context, arguments[0], nullptr) : nullptr;
        // With no body the parser gets an empty string, which is not JSON, so the call takes the
        // same error path below.
        if (!body) body = js.JSStringCreateWithCharacters(nullptr, 0);
        JSValueRef parsed = js.JSValueMakeFromJSONString(context, body);
        js.JSStringRelease(body);
        // A bare value is refused even though it is valid JSON: `[1]` and `{}` pass, while `5`,
        // `"a"` and `null` throw.
        if (parsed && values.isObject(parsed)) return parsed;
        core::Log::js().debug("response.json() received non-JSON body");
        // Setting the slot is what makes the call throw; the null returned afterwards is not seen
        // by the script.
        if (exception) *exception = JSNativeFetch::jsError(values, "Invalid JSON response");
        return values.null();
    }

    static void consoleLog(const Call& call) {
        // The message was already reduced by the prelude's `describe`, so strings and numbers
        // arrive as kinds and lengths.
        const auto message = call.text(0);
        core::Log::js().info("[console.log] action={} {}", core::pub(call.run.request.actionID), message);
    }

    static void attach(const ScriptValues& values, JSObjectRef object, std::string_view name,
                       JSObjectCallAsFunctionCallback callback) {
        // The key also becomes the function's own `name`, so the script sees the same name on the
        // property and on the function.
        const ScriptValues::String key(values.js(), name);
        values.set(object, name,
                   values.js().JSObjectMakeFunctionWithCallback(values.context(), key.get(), callback));
    }
};

// Gives the options in declared order, typed for the script. Without a store a value is "", which
// a boolean option reads as false.
std::vector<std::pair<std::string, std::variant<bool, std::string>>> VelloqJSHost::optionValues(
    const Request& request) {
    std::vector<std::pair<std::string, std::variant<bool, std::string>>> result;
    for (const auto& option : request.options) {
        std::string value =
            request.optionStore ? request.optionStore->stringValue(request.actionID, option) : "";
        std::variant<bool, std::string> entry = value;
        if (option.type == core::ExtensionOptionType::boolean) {
            // " TRUE " and "1" give true; "yes" and an empty value give false. The cast to
            // unsigned char is needed because `tolower` is undefined for negative values.
            auto word = core::text::trim(value);
            for (auto& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
            entry = word == "true" || word == "1";
        }
        const auto same = std::find_if(result.begin(), result.end(),
                                       [&](const auto& e) { return e.first == option.identifier; });
        // A repeated identifier keeps its first position and takes the later value, so the list
        // has one entry per identifier.
        if (same != result.end()) {
            same->second = std::move(entry);
        } else {
            result.emplace_back(option.identifier, std::move(entry));
        }
    }
    return result;
}

std::string VelloqJSHost::syncModuleWrappedScript(std::string_view script, const std::string& entryDirectory) {
    return moduleWrappedScript(script, entryDirectory, false);
}

std::string VelloqJSHost::asyncModuleWrappedScript(std::string_view script, const std::string& entryDirectory) {
    return moduleWrappedScript(script, entryDirectory, true);
}

// ICU's form, with underscores, such as "en_US"; `languageCode` joins with a hyphen instead, and
// the i18n prelude tries both.
std::string VelloqJSHost::localeIdentifier() { return icu::Locale::getDefault().getName(); }

std::string VelloqJSHost::languageCode() {
    const icu::Locale& locale = icu::Locale::getDefault();
    const std::string language = locale.getLanguage();
    if (language.empty()) return "en";
    // The script part appears when the locale names one: "zh_Hans_CN" gives "zh-Hans", while
    // "en_US" gives "en".
    const std::string script = locale.getScript();
    return script.empty() ? language : language + "-" + script;
}

core::Error VelloqJSHost::gateRefusal() {
    // Code 3 sets this refusal apart from `contextError`, which uses 1 in the same domain.
    return core::Error(std::string(core::actionErrorDomain), 3,
                       core::L("Too many in-flight script evaluations; another script may be stuck."));
}

core::ActionResult VelloqJSHost::run(const Request& request) const {
    auto& gate = SyncEvaluationGate::shared();
    // Does not wait for a slot. A refusal throws before the `Slot` below exists, so a slot that
    // was not taken is not given back.
    if (!gate.tryEnter()) {
        core::Log::js().error("Refusing JS evaluation for action {}: {} in-flight sync evaluations at cap",
                              core::pub(request.actionID), gate.inFlightCount());
        throw gateRefusal();
    }
    // Released after the evaluation thread has been joined below, whatever happened.
    const SyncEvaluationGate::Slot slot(gate);
    core::AtomicFlag cancellation;
    // Shared with the run's requests, which may outlive it.
    FetchChannel fetch;
    // Made before the cancellation handler, which uses both without a null check.
    fetch.tasks = std::make_shared<FetchTaskBox>();
    fetch.completions = std::make_shared<RunCompletionQueue>();
    // The fallback aliases an empty `shared_ptr`: it points at the standard policy but owns
    // nothing, so that object is not deleted when the channel goes.
    fetch.policy = environment_.fetchPolicy
                       ? environment_.fetchPolicy
                       : std::shared_ptr<const FetchDestinationPolicy>(std::shared_ptr<void>(),
                                                                       &FetchDestinationPolicy::standard());
    // The flag is set before the queue is woken, so that a pump leaving its wait finds it. The
    // handler captures locals by reference and is declared after them, so it is destroyed first.
    const auto onCancel = core::Task::onCancel([&] {
        cancellation.markCancelled();
        fetch.tasks->cancelAll();
        fetch.completions->wake();
    });
    std::optional<core::ActionResult> result;
    std::exception_ptr failure;
    // The evaluation's exception is kept and rethrown later, so the three clean-up steps run on
    // success and failure alike, on the evaluating thread.
    ScriptRunThread::runAndWait([&] {
        try {
            result = makeActionResult(evaluate(request, cancellation, fetch), request);
        } catch (...) {
            failure = std::current_exception();
        }
        JSNativeFetch::release(fetch);
        fetch.tasks->finish();
        // By now `evaluate` has returned and its context is gone. Answers still queued hold
        // functions of that context, so they are dropped, as are answers posted later.
        fetch.completions->close();
    });
    if (failure) std::rethrow_exception(failure);
    // With no failure, the lambda has filled `result`, so the dereference holds.
    return std::move(*result);
}

VelloqJSHost::EvaluationResult VelloqJSHost::evaluate(const Request& request,
                                                      const core::AtomicFlag& cancellationFlag,
                                                      const FetchChannel& fetch) const {
    const auto& js = JavaScriptCoreLibrary::shared();
    core::AtomicFlag timeoutFlag;
    double timeout = request.timeout.value_or(defaultTimeout);

    ScriptContext context(js);
    if (!context.get()) throw contextError("Could not create JavaScript context");
    const ScriptValues values(js, context.get());

    // A request for 0 or a negative time still gets the minimum slice, and the raised value is
    // also the one a timeout error reports.
    timeout = std::max(timeout, JSExecutionGuard::minimumSlice);
    // Declared after the context, so it is destroyed while that context still exists.
    JSExecutionTimeLimit timeLimit(js, context.get(), timeout, timeoutFlag, &cancellationFlag);
    const auto& guard = timeLimit.guardState();

    PromiseState promise;
    Run run{*this, request, values, context, fetch};
    if (request.isAsync) run.promise = &promise;
    // From here the native functions find this run. Being declared after `context`, it clears the
    // pointer before the context is released, so a callback during that release finds no run.
    const CurrentRun current(run);

    // The console: `log` only, describing its arguments without their content.
    if (JSObjectRef console = values.object()) {
        VelloqJSBridge::attach<"__log", VelloqJSBridge::consoleLog>(values, console);
        values.set(values.global(), "console", console);
    }

    // The request's content wins, then the clipboard, then an empty one. It is read once, so the
    // script sees the state from before it ran.
    const auto pasteboard = request.pasteboardContent ? *request.pasteboardContent
                            : environment_.clipboard  ? PasteboardContent::read(*environment_.clipboard)
                                                      : PasteboardContent{};

    JSObjectRef bridge = values.object();
    JSObjectRef input = values.object();
    JSObjectRef app = values.object();
    JSObjectRef pasteboardObject = values.object();
    if (!bridge || !input || !app || !pasteboardObject)
        throw contextError("Could not build velloq bridge object");

    const auto& context_ = request.context;
    const auto& selection = context_.selection;
    values.set(input, "text", values.string(selection.text));
    // Absent formats become empty strings, so the script can use them without testing for
    // undefined.
    values.set(input, "html", values.string(selection.html.value_or("")));
    values.set(input, "rtf", values.string(selection.rtf.value_or("")));
    // Without a match the whole selection stands in for the matched text, and `captures` is an
    // empty array.
    values.set(input, "matchedText",
               values.string(context_.match ? context_.match->matchedText : selection.text));
    std::vector<JSValueRef> captures;
    if (context_.match) {
        for (const auto& capture : context_.match->captures) captures.push_back(values.string(capture));
    }
    values.set(input, "captures", values.array(captures));
    values.set(input, "isSecondaryClick", values.boolean(context_.isSecondaryClick));
    values.set(app, "bundleID", values.string(selection.sourceApp.bundleIdentifier.value_or("")));
    values.set(app, "name", values.string(selection.sourceApp.localizedName.value_or("")));
    values.set(input, "app", app);
    values.set(bridge, "input", input);

    JSObjectRef options = values.object();
    for (const auto& [identifier, value] : optionValues(request)) {
        // Booleans cross as real booleans: as a string, "false" would count as true in a script's
        // `if`.
        values.set(options, identifier,
                   std::holds_alternative<bool>(value) ? values.boolean(std::get<bool>(value))
                                                       : values.string(std::get<std::string>(value)));
    }
    values.set(bridge, "options", options);
    values.set(bridge, "locale", values.string(localeIdentifier()));
    values.set(bridge, "language", values.string(languageCode()));

    // Plain values for now; the pasteboard prelude reads them and replaces text, html and rtf with
    // accessors, so they must be set before it runs.
    values.set(pasteboardObject, "text", values.string(pasteboard.text));
    values.set(pasteboardObject, "html", values.string(pasteboard.html));
    values.set(pasteboardObject, "rtf", values.string(pasteboard.rtf));
    values.set(pasteboardObject, "hasContent", values.boolean(pasteboard.hasContent));
    values.set(pasteboardObject, "hasHtml", values.boolean(pasteboard.hasHtml));
    values.set(pasteboardObject, "hasRtf", values.boolean(pasteboard.hasRtf));
    std::vector<JSValueRef> types;
    for (const auto& type : pasteboard.types) types.push_back(values.string(type));
    values.set(pasteboardObject, "types", values.array(types));
    values.set(bridge, "pasteboard", pasteboardObject);

    using B = VelloqJSBridge;
    B::attach<"paste", B::paste>(values, bridge);
    B::attach<"copy", B::copy>(values, bridge);
    B::attach<"pasteContent", B::pasteContent>(values, bridge);
    B::attach<"copyContent", B::copyContent>(values, bridge);
    B::attach<"cut", B::cut>(values, bridge);
    B::attach<"openURL", B::openURL>(values, bridge);
    B::attach<"file", B::file>(values, bridge);
    B::attach<"copyFile", B::copyFile>(values, bridge);
    B::attach<"saveFile", B::saveFile>(values, bridge);
    B::attach<"keyPress", B::keyPress>(values, bridge);
    B::attach<"runShortcut", B::runShortcut>(values, bridge);
    B::attach<"notify", B::notify>(values, bridge);
    B::attach<"shareService", B::shareService>(values, bridge);
    B::attach<"toast", B::toast>(values, bridge);
    B::attach<"requireConfiguration", B::requireConfiguration>(values, bridge);
    // Tied to the package directory, which `moduleResolution` dereferences without a check.
    if (request.packageDirectory) B::attach(values, bridge, "__resolveModule", B::resolveModule);
    if (request.dataDirectory)
        values.set(bridge, "dataDirectory", values.string(request.dataDirectory->string()));

    // Must come before the preludes, which look up `velloq` by its global name.
    values.set(values.global(), "velloq", bridge);
    // A plain synchronous script declares nothing global and adds nothing to the bridge after
    // the preludes, so they can run in its own evaluation; an asynchronous run evaluates them
    // with the fetch helpers; a synchronous package script runs them first, alone.
    const bool preludeWithScript = !request.isAsync && !request.packageDirectory;
    if (request.packageDirectory && !request.isAsync) values.evaluate(setupPrelude(), nullptr);

    if (request.isAsync) {
        // Neither the preludes nor the helpers use the members attached below, which keep their
        // place after the preludes' own.
        JSValueRef helpers = values.evaluate(asyncSetup(), nullptr);
        B::attach<"__resolve", B::resolve>(values, bridge);
        B::attach<"__reject", B::reject>(values, bridge);
        B::attach(values, bridge, "fetch", B::fetch);
        const auto helperList = values.elements(helpers);
        // If the evaluation failed, the list is empty and the helper fields stay null, which
        // `invoke` answers with null. Otherwise both are protected for the life of the context.
        if (helperList.size() == 2) {
            context.protect(run.headerEntries = values.asFunction(helperList[0]));
            context.protect(run.resolveResponse = values.asFunction(helperList[1]));
        }
        const ScriptValues::String name(js, "parse");
        context.protect(run.parseJSON = js.JSObjectMakeFunctionWithCallback(context.get(), name.get(), B::parseJSON));
    }

    JSValueRef exception = nullptr;
    JSValueRef value = values.evaluate(
        preludeWithScript ? setupPrelude() + wrappedScript(request) : wrappedScript(request), &exception);

    // Throws if the run was cancelled or ran out of time, after cancelling its requests.
    // Cancellation is tested first, so a run that meets both is reported as cancelled.
    const auto stopped = [&] {
        if (cancellationFlag.isCancelled()) {
            fetch.tasks->cancelAll();
            throw core::CancellationError();
        }
        if (timeoutFlag.isTimedOut()) {
            fetch.tasks->cancelAll();
            throw core::ShellProcessRunner::timeoutError(timeout);
        }
    };
    // Checked before `exception` is looked at, so a script cut short is reported as cancelled or
    // timed out and not as a script error.
    stopped();

    EvaluationResult result;
    // Moves the records out of `run`, so it is called once, as the last step of each way out.
    const auto finish = [&] {
        result.collected = std::move(run.collected);
        result.effects = std::move(run.effects);
        return std::move(result);
    };
    if (exception) {
        // A script's exception is returned, not thrown, and what the script recorded before it
        // stays in the result.
        result.exceptionMessage = values.text(exception).value_or("JavaScript exception");
        return finish();
    }

    // The rule for a returned file object; answers whether it applied.
    const auto returnedFile = [&](JSValueRef returned) {
        if (!values.isObject(returned)) return false;
        // The type is matched without regard to case: `{ type: 'File' }` applies, while another
        // type is left to be read as text.
        const auto type = stringValue(values, values.member(returned, "type"));
        if (!type) return false;
        std::string kind = *type;
        for (auto& c : kind) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (kind != "file" && kind != "copyfile" && kind != "savefile") return false;
        // Effects the script recorded itself take precedence: the returned object adds nothing,
        // but still counts as handled, so it is not turned into text either.
        if (!run.effects.empty()) return true;
        auto payload = parseFilePayload(values, returned, nullptr, environment_.outputsDirectory);
        if (!payload) {
            VelloqJSBridge::fileNotFound(run);
            return true;
        }
        auto action = stringValue(values, values.member(returned, "action"));
        if (action) {
            for (auto& c : *action) c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        // The type is looked at together with the action, copy first: `{ type: 'copyfile', action:
        // 'save' }` copies, and `{ type: 'file', action: 'save' }` saves. An absent action equals
        // none of these words.
        if (kind == "copyfile" || action == "copy" || action == "copyfile") {
            run.effects.push_back(core::result::CopyFile{payload->url()});
        } else if (kind == "savefile" || action == "save" || action == "savefile") {
            run.effects.push_back(core::result::SaveFile{payload->url()});
        } else {
            run.effects.push_back(core::result::File{std::move(*payload)});
        }
        return true;
    };
    const auto meaningful = [](const std::optional<std::string>& text) {
        // These are the texts of undefined, null and a plain object, which stand for no result.
        // The test sees text alone, so a script returning the string "null" gives no result
        // either.
        return text && *text != "undefined" && *text != "null" && *text != "[object Object]";
    };

    if (request.isAsync) {
        // An entry function that returned a plain value has settled the promise during the
        // evaluation, and then the loop is skipped.
        bool settled = promise.isSettled();
        while (!settled) {
            stopped();
            // While the pump waits, no script code is running, so the loop asks the guard about
            // the deadline itself and lets `stopped` throw. This is what ends a promise that does
            // not settle.
            if (guard.shouldTerminate(guard.now())) stopped();
            // A request the script alone waits for runs here; its answer is then queued.
            if (JSNativeFetch::dispatch(fetch, guard.deadline())) continue;
            // Runs one answer at most, then looks at the promise again, so the loop stops once it
            // settles even if more answers are queued.
            fetch.completions->runOne(pumpPass);
            settled = promise.isSettled();
        }
        if (promise.isRejected()) {
            result.exceptionMessage =
                values.text(promise.rejectedValue()).value_or("JavaScript promise rejected");
        } else {
            JSValueRef resolved = promise.resolvedValue();
            // The answer is not needed here: a file object normally converts to "[object Object]",
            // which `meaningful` rejects below.
            returnedFile(resolved);
            auto text = values.text(resolved);
            // An empty text is dropped here, whereas the synchronous path below keeps it as the
            // return value.
            if (meaningful(text) && !text->empty()) result.asyncReturnValue = std::move(text);
        }
        return finish();
    }

    // A promise returned to a synchronous run is ignored, as no pump runs here to wait for it. The
    // file rule comes before the text, so a returned file object does not also become a text
    // result.
    if (value && !isPromiseLike(values, value) && !returnedFile(value)) {
        auto text = values.text(value);
        if (meaningful(text)) run.collected.returnValue = std::move(text);
    }
    return finish();
}

}  // namespace app
