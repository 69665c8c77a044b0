/*
 * Supplies test doubles for preferences code: actions with fixed answers, a temporary folder, a
 * settings store held in memory, and an activation port that only records what it is told. State
 * sits in public fields, so a test sets the windows or policy, runs the code and reads the fields
 * back. Work handed to the activation port does not run until the test calls for it.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "Support/TestEnvironment.hpp"

namespace preferencestest {

/// An action with a given id and chrome that does nothing.
class StubAction : public virtual core::Action {
public:
    StubAction(std::string id, core::ActionChrome::Fields chrome) : id_(std::move(id)), chrome_(std::move(chrome)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("bolt"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::ActionResult{core::result::None{}}; }

private:
    std::string id_;
    core::ActionChrome chrome_;
};

inline core::ActionPtr stub(std::string id, core::ActionChrome::Fields chrome = {}) {
    return std::make_shared<StubAction>(std::move(id), std::move(chrome));
}

/// A fresh folder inside the test process's home, removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp writes the generated suffix over the six X characters in place, so the template
        // has to be a writable string.
        std::string pattern = (testsupport::home() / "scratch-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        // The error_code overload reports a failed removal through its argument instead of
        // throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would name the same folder, and the first of the two destroyed would delete it under
    // the other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

/// A settings store over memory.
struct MemoryStore {
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
};

/// The application's windows and policy as the activation policy sees them; later tasks wait
/// in `pending` until `runLater`.
class FakeActivation final : public app::ActivationPolicyPort {
public:
    std::vector<app::ApplicationWindowInfo> shown;
    Policy current = Policy::accessory;
    int activations = 0;
    std::vector<std::function<void()>> pending;

    std::vector<app::ApplicationWindowInfo> windows() const override { return shown; }
    Policy policy() const override { return current; }
    void setPolicy(Policy policy) override { current = policy; }
    void activate() override { ++activations; }
    void later(std::function<void()> task) override { pending.push_back(std::move(task)); }
    void runLater() {
        // The batch is taken out before it runs, so a task that calls `later` adds to a fresh
        // queue and waits for the next `runLater`.
        auto tasks = std::move(pending);
        pending.clear();
        for (auto& task : tasks) task();
    }
};

}  // namespace preferencestest
