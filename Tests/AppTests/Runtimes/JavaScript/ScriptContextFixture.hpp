#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Core/Actions/ActionResult.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptCoreLibrary.hpp"
#include "QuorinAction/Runtimes/JavaScript/ScriptValues.hpp"

namespace testsupport {

/// The case of a result, copied; throws (failing the test) when the result is another case.
template <class Case>
Case the(const core::ActionResult& result) {
    const Case* value = result.as<Case>();
    if (!value) throw std::runtime_error("the result is of another case");
    return *value;
}

/// A real JavaScriptCore context for reading values the way the host does.
class ScriptContextFixture : public ::testing::Test {
  protected:
    ScriptContextFixture()
        : js_(app::JavaScriptCoreLibrary::shared()),
          group_(js_.JSContextGroupCreate()),
          context_(js_.JSGlobalContextCreateInGroup(group_, nullptr)),
          values_(js_, context_) {}
    ~ScriptContextFixture() override {
        js_.JSGlobalContextRelease(context_);
        js_.JSContextGroupRelease(group_);
    }

    /// The value of a JavaScript expression; fails the test when it throws.
    JSValueRef value(const std::string& expression) {
        JSValueRef exception = nullptr;
        JSValueRef result = values_.evaluate("(" + expression + ")", &exception);
        EXPECT_EQ(exception, nullptr) << expression;
        return result;
    }

    const app::JavaScriptCoreLibrary& js_;
    JSContextGroupRef group_;
    JSGlobalContextRef context_;
    app::ScriptValues values_;
};

}  // namespace testsupport
