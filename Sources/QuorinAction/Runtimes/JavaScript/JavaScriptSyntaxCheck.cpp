/*
 * Tells whether a script parses by having the engine build a function from it and looking at the
 * exception this leaves. The public check first obtains the engine, then does the work on a script
 * thread and waits for it, which is why the work may use the caller's locals by reference. Each
 * check makes its own group and context and releases them at the end, and the issue handed back
 * holds its own copy of the message.
 */
#include "QuorinAction/Runtimes/JavaScript/JavaScriptSyntaxCheck.hpp"

#include <algorithm>
#include <charconv>

#include "Core/Extensions/AtomicFlag.hpp"
#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "QuorinAction/Runtimes/JavaScript/JSExecutionTimeLimit.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptCoreLibrary.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptRunThread.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"

namespace app {

namespace {

// The engine numbers the lines of the function text it builds around a body: the body's first
// line comes after its "function anonymous(" and ") {" lines.
constexpr int bodyLineOffset = 2;

/// A group and a context of the check's own, released when it goes.
class SyntaxCheckContext {
  public:
    // Either creation can fail and leave null; the destructor then releases only what exists, the
    // context before the group it was made in.
    explicit SyntaxCheckContext(const JavaScriptCoreLibrary& js) : js_(js) {
        group_ = js_.JSContextGroupCreate();
        if (group_) context_ = js_.JSGlobalContextCreateInGroup(group_, nullptr);
    }
    ~SyntaxCheckContext() {
        if (context_) js_.JSGlobalContextRelease(context_);
        if (group_) js_.JSContextGroupRelease(group_);
    }
    SyntaxCheckContext(const SyntaxCheckContext&) = delete;
    SyntaxCheckContext& operator=(const SyntaxCheckContext&) = delete;

    JSGlobalContextRef get() const { return context_; }

  private:
    const JavaScriptCoreLibrary& js_;
    JSContextGroupRef group_ = nullptr;
    JSGlobalContextRef context_ = nullptr;
};

// The engine's line "5" becomes 5 - 2 = 3 in the script, and a line within the added header is
// raised to 1. Text that is not wholly an integer, such as "5.5", gives no line.
std::optional<int> bodyLine(const ScriptValues& values, JSValueRef exception) {
    const auto text = values.text(values.member(exception, "line"));
    if (!text) return std::nullopt;
    int line = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), line);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return std::max(1, line - bodyLineOffset);
}

std::optional<JavaScriptSyntaxIssue> checkInFreshContext(const JavaScriptCoreLibrary& js, std::string_view script) {
    SyntaxCheckContext context(js);
    if (!context.get()) return std::nullopt;
    // Declared before the limit that refers to it, as is the context, so both still exist when the
    // limit is destroyed.
    core::AtomicFlag timedOut;
    JSExecutionTimeLimit limit(js, context.get(), JavaScriptSyntaxCheck::timeLimit, timedOut, nullptr);
    const ScriptValues values(js, context.get());
    const ScriptValues::String body(js, script);
    JSValueRef exception = nullptr;
    js.JSObjectMakeFunction(context.get(), nullptr, 0, nullptr, body.get(), nullptr, 1, &exception);
    // The exception slot alone decides the result: the function made is ignored, and null or
    // undefined means that the script parsed.
    if (!exception || js.JSValueIsUndefined(context.get(), exception)) return std::nullopt;
    return JavaScriptSyntaxIssue{values.text(exception).value_or("SyntaxError"), bodyLine(values, exception)};
}

}  // namespace

std::optional<JavaScriptSyntaxIssue> JavaScriptSyntaxCheck::check(std::string_view script) {
    const JavaScriptCoreLibrary* js = nullptr;
    try {
        js = &JavaScriptCoreLibrary::shared();
    } catch (const core::Error& error) {
        core::Log::ai().notice("JavaScript syntax check skipped: {}", core::pub(error.description()));
        // Callers get the same empty result as for a script that parses; only the log tells the
        // two apart.
        return std::nullopt;
    }
    std::optional<JavaScriptSyntaxIssue> issue;
    ScriptRunThread::runAndWait([&] { issue = checkInFreshContext(*js, script); });
    return issue;
}

}  // namespace app
