/*
 * Wraps the engine's C functions so that callers deal in C++ strings, vectors and null checks
 * instead of raw handles and exception slots. Reads are forgiving: an absent value, a wrong type
 * or a throwing getter comes back as nullopt, null or undefined, and the exception is dropped.
 * `call`, `invoke` and `evaluate` instead hand the script's exception to the caller. Texts and
 * names go in through `String`, which owns one engine string for the length of a call. Results are
 * unprotected handles, so a caller that stores one must protect it.
 */
#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"

#include <algorithm>
#include <array>

#include "Core/System/Text.hpp"

namespace app {

ScriptValues::String::String(const JavaScriptCoreLibrary& js, std::string_view utf8) : js_(js) {
    // Most texts handed over are ASCII (member names, the preludes, short values): each byte is
    // its own UTF-16 unit, and a run makes dozens of them, so they skip the converter.
    const bool isASCII = std::all_of(utf8.begin(), utf8.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Up to 64 bytes fit the array on the stack, so no heap string is made. The array can stay
    // uninitialised because the engine reads just the first `utf8.size()` units. An ASCII text of
    // 65 bytes takes the path below but still skips ICU.
    if (isASCII && utf8.size() <= 64) {
        std::array<JSChar, 64> units;
        std::copy(utf8.begin(), utf8.end(), units.begin());
        ref_ = js_.JSStringCreateWithCharacters(units.data(), utf8.size());
        return;
    }
    // ICU's conversion replaces invalid sequences by U+FFFD and keeps NULs.
    const std::u16string units = isASCII ? std::u16string(utf8.begin(), utf8.end()) : core::text::toUTF16(utf8);
    ref_ = js_.JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

ScriptValues::String::~String() { js_.JSStringRelease(ref_); }

std::string ScriptValues::utf8(const JavaScriptCoreLibrary& js, JSStringRef string) {
    // The characters belong to `string`, which stays the caller's to release.
    const JSChar* characters = js.JSStringGetCharactersPtr(string);
    const std::size_t length = js.JSStringGetLength(string);
    // Most texts read back are ASCII (URLs, names, short values): each unit is its own byte.
    if (std::all_of(characters, characters + length, [](JSChar unit) { return unit < 0x80; })) {
        std::string text(length, '\0');
        std::transform(characters, characters + length, text.begin(), [](JSChar unit) { return char(unit); });
        return text;
    }
    // Lone surrogates become U+FFFD in ICU's conversion.
    return core::text::toUTF8(std::u16string_view(reinterpret_cast<const char16_t*>(characters), length));
}

std::optional<std::string> ScriptValues::text(JSValueRef value) const {
    // A null handle stops here; a JavaScript null is a real value and converts to the text "null".
    if (!value) return std::nullopt;
    JSValueRef exception = nullptr;
    JSStringRef string = js_.JSValueToStringCopy(context_, value, &exception);
    if (!string) return std::nullopt;
    std::string result = utf8(js_, string);
    js_.JSStringRelease(string);
    return result;
}

bool ScriptValues::isPresent(JSValueRef value) const {
    if (!value) return false;
    const JSType type = js_.JSValueGetType(context_, value);
    return type != kJSTypeUndefined && type != kJSTypeNull;
}

bool ScriptValues::isObject(JSValueRef value) const { return value && js_.JSValueIsObject(context_, value); }

bool ScriptValues::isString(JSValueRef value) const { return value && js_.JSValueIsString(context_, value); }

bool ScriptValues::isArray(JSValueRef value) const { return value && js_.JSValueIsArray(context_, value); }

bool ScriptValues::isFunction(JSValueRef value) const {
    // Tested as an object first, since the engine's function test takes an object handle, not a
    // value.
    if (!isObject(value)) return false;
    JSObjectRef object = js_.JSValueToObject(context_, value, nullptr);
    return object && js_.JSObjectIsFunction(context_, object);
}

bool ScriptValues::truth(JSValueRef value) const { return value && js_.JSValueToBoolean(context_, value); }

JSValueRef ScriptValues::member(JSValueRef object, std::string_view name) const {
    if (!isObject(object)) return undefined();
    JSObjectRef target = js_.JSValueToObject(context_, object, nullptr);
    if (!target) return undefined();
    const String key(js_, name);
    JSValueRef exception = nullptr;
    JSValueRef value = js_.JSObjectGetProperty(context_, target, key.get(), &exception);
    // A getter that threw and a null result both read as undefined, so callers can chain lookups
    // without checking for failures.
    return exception || !value ? undefined() : value;
}

JSValueRef ScriptValues::member(JSValueRef object, JSStringRef name) const {
    JSObjectRef target = asObject(object);
    if (!target) return undefined();
    JSValueRef exception = nullptr;
    JSValueRef value = js_.JSObjectGetProperty(context_, target, name, &exception);
    return exception || !value ? undefined() : value;
}

JSValueRef ScriptValues::property(JSObjectRef object, JSStringRef name) const {
    if (!object) return nullptr;
    JSValueRef exception = nullptr;
    JSValueRef value = js_.JSObjectGetProperty(context_, object, name, &exception);
    // Unlike `member`, a failed read gives null here, which `isObject` and the other tests treat
    // as absent.
    return exception ? nullptr : value;
}

JSObjectRef ScriptValues::asObject(JSValueRef value) const {
    return isObject(value) ? js_.JSValueToObject(context_, value, nullptr) : nullptr;
}

JSObjectRef ScriptValues::asFunction(JSValueRef value) const {
    JSObjectRef object = asObject(value);
    return object && js_.JSObjectIsFunction(context_, object) ? object : nullptr;
}

JSStringRef ScriptValues::keptName(const JavaScriptCoreLibrary& js, std::string_view ascii) {
    std::array<JSChar, 64> units{};
    // A longer name is cut: 70 characters would give a string of the first 64. Bytes are widened
    // one to one, which is right for ASCII alone.
    const auto length = std::min(ascii.size(), units.size());
    std::copy_n(ascii.begin(), length, units.begin());
    return js.JSStringCreateWithCharacters(units.data(), length);
}

std::vector<JSValueRef> ScriptValues::elements(JSValueRef array) const {
    std::vector<JSValueRef> result;
    if (!isArray(array)) return result;
    // The length goes through its text form: an array of three gives "3" and then 3. A length that
    // cannot be read ends as an empty result, through the 0 or the catch.
    const auto lengthText = text(member(array, "length"));
    std::size_t length = 0;
    try {
        length = lengthText ? std::stoul(*lengthText) : 0;
    } catch (const std::exception&) {
        return result;
    }
    JSObjectRef object = js_.JSValueToObject(context_, array, nullptr);
    result.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        JSValueRef exception = nullptr;
        JSValueRef value = js_.JSObjectGetPropertyAtIndex(context_, object, unsigned(i), &exception);
        // A failed read still takes its place as undefined, so `result[i]` matches `array[i]`;
        // holes come out the same way.
        result.push_back(exception || !value ? undefined() : value);
    }
    return result;
}

JSValueRef ScriptValues::string(std::string_view utf8) const {
    const String value(js_, utf8);
    return js_.JSValueMakeString(context_, value.get());
}

JSValueRef ScriptValues::boolean(bool value) const { return js_.JSValueMakeBoolean(context_, value); }

JSValueRef ScriptValues::undefined() const { return js_.JSValueMakeUndefined(context_); }

JSValueRef ScriptValues::null() const { return js_.JSValueMakeNull(context_); }

JSValueRef ScriptValues::number(double value) const { return js_.JSValueMakeNumber(context_, value); }

JSValueRef ScriptValues::call(JSValueRef function, const std::vector<JSValueRef>& arguments,
                              JSValueRef* exception) const {
    // Null here means nothing was called, and `exception` is left untouched; a call that threw
    // also gives null but sets it.
    if (!isFunction(function)) return nullptr;
    JSObjectRef callee = js_.JSValueToObject(context_, function, nullptr);
    return js_.JSObjectCallAsFunction(context_, callee, nullptr, arguments.size(),
                                      arguments.empty() ? nullptr : arguments.data(), exception);
}

JSValueRef ScriptValues::invoke(JSObjectRef function, std::initializer_list<JSValueRef> arguments,
                                JSValueRef* exception) const {
    if (!function) return nullptr;
    return js_.JSObjectCallAsFunction(context_, function, nullptr, arguments.size(),
                                      arguments.size() == 0 ? nullptr : arguments.begin(), exception);
}

JSObjectRef ScriptValues::object() const { return js_.JSObjectMake(context_, nullptr, nullptr); }

JSObjectRef ScriptValues::array(const std::vector<JSValueRef>& elements) const {
    return js_.JSObjectMakeArray(context_, elements.size(), elements.empty() ? nullptr : elements.data(),
                                 nullptr);
}

void ScriptValues::set(JSObjectRef object, std::string_view name, JSValueRef value) const {
    const String key(js_, name);
    // The null exception slot drops whatever the write throws, so callers get no sign of a refused
    // property.
    js_.JSObjectSetProperty(context_, object, key.get(), value, kJSPropertyAttributeNone, nullptr);
}

JSObjectRef ScriptValues::global() const { return js_.JSContextGetGlobalObject(context_); }

JSValueRef ScriptValues::evaluate(std::string_view script, JSValueRef* exception) const {
    const String source(js_, script);
    // Line numbers in errors count from 1 at the start of `script`, which is why text put before a
    // user's script on the same line does not shift them.
    return js_.JSEvaluateScript(context_, source.get(), nullptr, nullptr, 1, exception);
}

}  // namespace app
