#pragma once

#include "Core/Actions/CustomAction.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptRunServices.hpp"

namespace app {

/// Runs the user's JavaScript custom actions on the script host: no options, no package, no
/// data folder, so no `require`. The replace-selection flag is not used: the result is the
/// script's own. Installed in Core's `CustomActionJSRunnerRegistry` at start-up.
class DefaultCustomActionJSRunner final : public core::CustomActionJSRunning {
  public:
    explicit DefaultCustomActionJSRunner(JavaScriptRunServices services) : services_(std::move(services)) {}

    /// Throws the host's errors unchanged.
    core::ActionResult run(const std::string& script, bool isAsync, bool replaceSelection,
                           const core::ActionContext& context, const std::string& actionID) const override;

  private:
    JavaScriptRunServices services_;
};

}  // namespace app
