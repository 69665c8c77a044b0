#pragma once

#include <JavaScriptCore/JavaScript.h>

// Exported by JavaScriptCore but left out of its installed C headers: a per-group limit on the
// CPU time a script may run before the callback is asked whether it should stop, and the
// engine's option setter (from its GLib interface).
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef context, void* data);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                         JSShouldTerminateCallback callback, void* data);
void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
int jsc_options_set_boolean(const char* option, int value);
}

namespace app {

// The JavaScriptCore functions the script host calls, in one list: each becomes a member of
// `JavaScriptCoreLibrary` under its own name.
#define VELLOQ_JSC_FUNCTIONS(X)              \
    X(JSContextGroupCreate)                  \
    X(JSContextGroupRelease)                 \
    X(JSContextGroupSetExecutionTimeLimit)   \
    X(JSContextGroupClearExecutionTimeLimit) \
    X(JSContextGetGroup)                     \
    X(JSGlobalContextCreateInGroup)          \
    X(JSGlobalContextRelease)                \
    X(JSContextGetGlobalObject)              \
    X(JSEvaluateScript)                      \
    X(JSStringCreateWithCharacters)          \
    X(JSStringRelease)                       \
    X(JSStringGetLength)                     \
    X(JSStringGetCharactersPtr)              \
    X(JSValueGetType)                        \
    X(JSValueIsObject)                       \
    X(JSValueIsArray)                        \
    X(JSValueIsUndefined)                    \
    X(JSValueIsNull)                         \
    X(JSValueIsString)                       \
    X(JSValueMakeUndefined)                  \
    X(JSValueMakeNull)                       \
    X(JSValueMakeBoolean)                    \
    X(JSValueMakeString)                     \
    X(JSValueMakeNumber)                     \
    X(JSValueMakeFromJSONString)             \
    X(JSValueToBoolean)                      \
    X(JSValueToStringCopy)                   \
    X(JSValueToObject)                       \
    X(JSValueProtect)                        \
    X(JSValueUnprotect)                      \
    X(JSObjectMake)                          \
    X(JSObjectMakeArray)                     \
    X(JSObjectMakeFunction)                  \
    X(JSObjectMakeFunctionWithCallback)      \
    X(JSObjectMakeDeferredPromise)           \
    X(JSObjectGetProperty)                   \
    X(JSObjectSetProperty)                   \
    X(JSObjectGetPropertyAtIndex)            \
    X(JSObjectIsFunction)                    \
    X(JSObjectCallAsFunction)                \
    X(jsc_options_set_boolean)

/// JavaScriptCore, opened when the first script runs rather than with the library that holds
/// this code: the engine and what it brings are large, and most sessions run no script.
struct JavaScriptCoreLibrary {
#define VELLOQ_JSC_MEMBER(name) decltype(&::name) name = nullptr;
    VELLOQ_JSC_FUNCTIONS(VELLOQ_JSC_MEMBER)
#undef VELLOQ_JSC_MEMBER

    static constexpr const char* errorDomain = "Velloq.JavaScript";

    /// Opens `soname` and looks up every function. Throws `core::Error` (domain `errorDomain`)
    /// naming the library, or the function, that is missing: an engine without the time limit
    /// runs no script at all.
    static JavaScriptCoreLibrary load(const char* soname);

    /// The process's JavaScriptCore, loaded once by whichever thread asks first. When it could
    /// not be, every call throws that load's error.
    static const JavaScriptCoreLibrary& shared();
};

}  // namespace app
