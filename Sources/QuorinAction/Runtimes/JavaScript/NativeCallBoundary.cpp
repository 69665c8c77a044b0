#include "QuorinAction/Runtimes/JavaScript/NativeCallBoundary.hpp"

#include <string>

#include "Core/Log.hpp"
#include "QuorinAction/Runtimes/JavaScript/JSNativeFetch.hpp"

namespace app {

std::string NativeCallBoundary::message(std::string_view member, const std::exception_ptr& failure) {
    std::string text = "velloq." + std::string(member) + " failed";
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        const std::string_view description = error.what();
        if (!description.empty()) text += ": " + std::string(description);
    } catch (...) {
    }
    return text;
}

JSValueRef NativeCallBoundary::failed(const ScriptValues& values, std::string_view member, JSValueRef* exception,
                                      const std::exception_ptr& failure) noexcept {
    // Anything thrown from here on (memory running out while building the error) is swallowed:
    // the engine still gets a value back and no exception crosses it.
    try {
        core::Log::js().error("Native function velloq.{} failed; the script gets an exception",
                              core::pub(std::string(member)));
        if (exception) *exception = JSNativeFetch::jsError(values, message(member, failure));
        return values.undefined();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace app
