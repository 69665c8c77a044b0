#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Actions/ActionCoordinator.hpp"
#include "CoreTests/Actions/CatalogTestSupport.hpp"
#include "QuorinAction/BuiltinActions/BuiltinActionSet.hpp"
#include "Support/FakeProcessRunner.hpp"

namespace {

// Drops both hooks, so no extension can add to the list, and reports loading as finished within
// the same call, so nothing is left waiting for it.
class NoExtensions final : public core::ExtensionManaging {
public:
    void setOnRegister(RegisterHook) override {}
    void setOnUnregister(UnregisterHook) override {}
    void loadExtensions(const std::filesystem::path&, std::function<void()> completion) override {
        if (completion) completion();
    }
};

TEST(BuiltinActionSetTest, RegistersTheFourInOrder) {
    testsupport::CatalogEnvironment environment;
    core::ActionRegistry registry{environment.store, testsupport::kCustomIcons, [](const core::Action&) { return false; }};
    core::RuleEngine ruleEngine;
    NoExtensions extensions;
    core::ActionCustomizationManager customizations{environment.store, testsupport::kCustomIcons};
    testsupport::FakeProcessRunner runner;
    auto services = std::make_shared<const core::CustomActionServices>(
        core::CustomActionServices{runner, core::SystemPaths::under("/nonexistent/home")});
    core::ActionBindingStore bindings{environment.store};
    core::ActionCoordinator coordinator{registry, ruleEngine, extensions, environment.store, customizations, bindings,
                                        services, [](core::SettingsStore&, const auto&) { return core::ActionList{}; }};

    const auto completion = app::BuiltinActionSet::registerAll(coordinator, {});
    ASSERT_NE(completion, nullptr);
    std::vector<std::string> ids;
    // The order is part of the check: comparing sorted ids would miss a swapped registration.
    for (const auto& action : coordinator.actions()) ids.push_back(action->id());
    EXPECT_EQ(ids, (std::vector<std::string>{"builtin.openurl", "builtin.reveal_in_finder", "builtin.translate",
                                             "builtin.completion"}));
}

}  // namespace
