/*
 * Checks that a C++ exception thrown in a native function becomes a script exception instead of
 * unwinding through the engine. The fixture puts a global function native() into a real script
 * context; a test sets body_, and a script that calls native() reaches it through
 * NativeCallBoundary::call. The callback is a plain function pointer with no room for the fixture,
 * so it finds it through a static pointer, which limits the tests to one live fixture at a time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "AppTests/Runtimes/JavaScript/ScriptContextFixture.hpp"
#include "Core/System/Error.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Runtimes/JavaScript/NativeCallBoundary.hpp"

namespace {

using app::NativeCallBoundary;

class NativeCallBoundaryTest : public testsupport::ScriptContextFixture {
  protected:
    NativeCallBoundaryTest() {
        current_ = this;
        const app::ScriptValues::String name(js_, "native");
        values_.set(values_.global(), "native",
                    js_.JSObjectMakeFunctionWithCallback(context_, name.get(), &NativeCallBoundaryTest::native));
    }
    ~NativeCallBoundaryTest() override { current_ = nullptr; }

    /// What `native()` does when the script calls it.
    std::function<JSValueRef()> body_;

  private:
    static JSValueRef native(JSContextRef context, JSObjectRef, JSObjectRef, std::size_t, const JSValueRef[],
                             JSValueRef* exception) {
        const app::ScriptValues values(current_->js_, context);
        // The name is fixed to "paste", which is why the messages speak of velloq.paste although
        // the script calls native().
        return NativeCallBoundary::call(values, "paste", exception, current_->body_);
    }
    static inline NativeCallBoundaryTest* current_ = nullptr;
};

TEST_F(NativeCallBoundaryTest, WhateverTheNativeSideThrowsReachesTheScriptAsAnError) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::string expected;
    };
    // Each expected text is what the script returns: "true:" from the instanceof test, then the
    // message. A thrown int carries no text, so nothing follows "failed".
    const std::vector<Case> cases = {
        {"system error", [] { throw core::Error("test", 1, "Disk full"); }, "true:velloq.paste failed: Disk full"},
        {"standard exception", [] { throw std::runtime_error("bad index"); }, "true:velloq.paste failed: bad index"},
        {"anything else", [] { throw 7; }, "true:velloq.paste failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A recording per case keeps the entries of one case out of the checks of the next.
        testsupport::ScopedLogRecording recording;
        body_ = [&]() -> JSValueRef {
            c.thrower();
            return nullptr;
        };
        // The script catches it and carries on, as with any script exception.
        EXPECT_EQ(values_.text(value("(function() { try { native(); return 'not thrown'; } catch (e) {"
                                     " return (e instanceof Error) + ':' + e.message; } })()")),
                  c.expected);
        EXPECT_TRUE(recording->contains("js", core::LogLevel::error,
                                        "Native function velloq.paste failed; the script gets an exception"));
        // The exception's own text goes to the script and must stay out of the log, which names
        // just the function.
        for (const auto& entry : recording->entries()) {
            EXPECT_EQ(entry.message.find("Disk full"), std::string::npos);
            EXPECT_EQ(entry.message.find("bad index"), std::string::npos);
        }
    }
    // Uncaught, it is an exception of the evaluation like any other.
    body_ = []() -> JSValueRef { throw std::runtime_error("late"); };
    // value() fails the test on an exception, so the script is evaluated directly here. The whole
    // Error object is turned into text this time, hence the leading "Error: " that e.message
    // lacked above.
    JSValueRef exception = nullptr;
    values_.evaluate("native(); 1", &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(values_.text(exception), "Error: velloq.paste failed: late");
}

TEST_F(NativeCallBoundaryTest, AFunctionThatReturnsHandsItsValueThrough) {
    // A body that returns must leave the exception slot empty, which value() checks.
    body_ = [this] { return values_.string("kept"); };
    EXPECT_EQ(values_.text(value("native()")), "kept");
}

}  // namespace
