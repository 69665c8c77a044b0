#pragma once

#include <memory>
#include <string>

#include "Core/Actions/CustomAction.hpp"
#include "Core/System/Json.hpp"
#include "Support/FakeProcessRunner.hpp"

namespace apptest {

/// The stored form of a list holding one custom action that opens a URL.
inline std::string storedCustomActions(const std::string& id) {
    testsupport::FakeProcessRunner runner;
    const auto services = std::make_shared<const core::CustomActionServices>(
        core::CustomActionServices{runner, core::SystemPaths::under("/nonexistent/home")});
    const core::CustomAction action(services, id, "Mine", "star",
                                    core::CustomActionType::openURL("https://example.com/{text}"));
    return core::json::Json::array({action.toJson()}).dump();
}

}  // namespace apptest
