#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"

namespace app {

/// Where a native function of the script bridge hands control back to the engine. No C++
/// exception may unwind through the engine's frames (that ends the process), so whatever a
/// bridge function throws is turned here into a script `Error` the script can catch; uncaught,
/// it ends the run as any script exception does.
class NativeCallBoundary {
  public:
    NativeCallBoundary() = delete;

    /// Runs `body` and returns its value. When it throws, logs the member's name (never the
    /// error's text, which may carry the script's data), sets `*exception` to an `Error` whose
    /// message is "velloq.<member> failed" followed by ": " and the error's description when it
    /// has one, and returns undefined.
    template <class Body>
    static JSValueRef call(const ScriptValues& values, std::string_view member, JSValueRef* exception,
                           Body&& body) noexcept {
        try {
            return std::forward<Body>(body)();
        } catch (...) {
            return failed(values, member, exception, std::current_exception());
        }
    }

    /// The message a failure of `member` shows the script.
    static std::string message(std::string_view member, const std::exception_ptr& failure);

  private:
    static JSValueRef failed(const ScriptValues& values, std::string_view member, JSValueRef* exception,
                             const std::exception_ptr& failure) noexcept;
};

}  // namespace app
