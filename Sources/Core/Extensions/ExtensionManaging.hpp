#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "Core/Actions/Action.hpp"

namespace core {

/// What the action catalogue needs of the extension manager: its two registration hooks and
/// the load of the installed packages. Main thread only.
class ExtensionManaging {
  public:
    using RegisterHook = std::function<void(const ActionList& actions)>;
    using UnregisterHook = std::function<void(const std::string& actionID)>;

    virtual ~ExtensionManaging() = default;

    /// Replaces the hook called once with every action a load yields, in order; unset at
    /// creation.
    virtual void setOnRegister(RegisterHook hook) = 0;
    /// Replaces the hook called for every earlier action a new load no longer yields; unset at
    /// creation.
    virtual void setOnUnregister(UnregisterHook hook) = 0;
    /// Reads the packages of the folder off the main thread and decides which actions load;
    /// then, on the main thread, calls the unregister hook for each earlier action whose id is
    /// not among the new ones, the register hook with the new actions, and finally `completion`. Reports no error to its caller.
    virtual void loadExtensions(const std::filesystem::path& folder, std::function<void()> completion) = 0;
};

}  // namespace core
