#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorinAction/Runtimes/JavaScript/JavaScriptCoreLibrary.hpp"

namespace app {

/// The values of one script context, seen through the engine's table. Texts cross as UTF-16,
/// never as NUL-terminated UTF-8: invalid UTF-8 becomes U+FFFD on the way in, a lone surrogate
/// U+FFFD on the way out, and a NUL is an ordinary character. Used on the context's thread only.
class ScriptValues {
  public:
    ScriptValues(const JavaScriptCoreLibrary& js, JSContextRef context) : js_(js), context_(context) {}

    const JavaScriptCoreLibrary& js() const { return js_; }
    JSContextRef context() const { return context_; }

    /// The text of a value (ECMAScript ToString); nothing when the conversion throws.
    std::optional<std::string> text(JSValueRef value) const;
    /// Neither absent, undefined nor null.
    bool isPresent(JSValueRef value) const;
    bool isObject(JSValueRef value) const;
    bool isString(JSValueRef value) const;
    bool isArray(JSValueRef value) const;
    bool isFunction(JSValueRef value) const;
    bool truth(JSValueRef value) const;

    /// The member of an object; undefined for anything that is not an object, or when reading
    /// it throws.
    JSValueRef member(JSValueRef object, std::string_view name) const;
    /// The same with a name made once (`keptName`): no string is made for the lookup.
    JSValueRef member(JSValueRef object, JSStringRef name) const;
    /// The member of an object already taken by `asObject` (none: nothing), with a name made once;
    /// none when reading it throws. One call into the engine.
    JSValueRef property(JSObjectRef object, JSStringRef name) const;
    /// The elements of an array, in order; none for anything else.
    std::vector<JSValueRef> elements(JSValueRef array) const;

    JSValueRef string(std::string_view utf8) const;
    JSValueRef boolean(bool value) const;
    JSValueRef number(double value) const;
    JSValueRef undefined() const;
    JSValueRef null() const;
    JSObjectRef object() const;
    JSObjectRef array(const std::vector<JSValueRef>& elements) const;
    void set(JSObjectRef object, std::string_view name, JSValueRef value) const;
    JSObjectRef global() const;

    /// Calls a function with no `this`; the exception it threw, if any, in `exception`. Anything
    /// that is not a function gives none.
    JSValueRef call(JSValueRef function, const std::vector<JSValueRef>& arguments, JSValueRef* exception) const;

    /// Calls a function already taken by `asFunction` (none: nothing) with no `this`.
    JSValueRef invoke(JSObjectRef function, std::initializer_list<JSValueRef> arguments, JSValueRef* exception) const;
    /// The object of a value that `isObject`; null for anything else.
    JSObjectRef asObject(JSValueRef value) const;
    /// The object of a value that `isFunction`; null for anything else.
    JSObjectRef asFunction(JSValueRef value) const;

    /// Evaluates script text; the exception it threw, if any, in `exception`.
    JSValueRef evaluate(std::string_view script, JSValueRef* exception) const;

    /// A string of the engine, released when this goes.
    class String {
      public:
        String(const JavaScriptCoreLibrary& js, std::string_view utf8);
        ~String();
        String(const String&) = delete;
        String& operator=(const String&) = delete;
        JSStringRef get() const { return ref_; }

      private:
        const JavaScriptCoreLibrary& js_;
        JSStringRef ref_;
    };

    /// An ASCII name (at most 64 characters) as an engine string made once for the process and
    /// never released, for the members read on every call. The engine's strings are immutable and
    /// counted atomically, and a lookup makes its property name from the characters, so any thread
    /// and context may use it.
    static JSStringRef keptName(const JavaScriptCoreLibrary& js, std::string_view ascii);

    /// The UTF-8 of an engine string.
    static std::string utf8(const JavaScriptCoreLibrary& js, JSStringRef string);

  private:
    const JavaScriptCoreLibrary& js_;
    JSContextRef context_;
};

}  // namespace app
