#pragma once

#include <functional>
#include <memory>

#include "Core/Extensions/Trust/ExtensionIntegrity.hpp"
#include "Core/System/SystemPaths.hpp"
#include "QuorinAction/Runtimes/JavaScript/FetchDestinationPolicy.hpp"

namespace gleaner {
class Clipboard;
}

namespace app {

/// What every JavaScript run of the application needs of the system; one value shared by the
/// JavaScript actions and the custom-action runner.
struct JavaScriptRunServices {
    /// The outputs folder (files scripts hand over) and the extensions' data folders.
    core::SystemPaths paths;
    /// The general clipboard, read for the script's snapshot when a run starts; none, or null,
    /// gives an empty snapshot.
    std::function<std::shared_ptr<gleaner::Clipboard>()> clipboard = nullptr;
    /// Package scripts and modules are read through it; must outlive every action.
    const core::ExtensionIntegrity* integrity = &core::ExtensionIntegrity::shared();
    /// Where `velloq.fetch` may go; none is `FetchDestinationPolicy::standard()`.
    std::shared_ptr<const FetchDestinationPolicy> fetchPolicy = nullptr;
};

}  // namespace app
