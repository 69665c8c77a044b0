#pragma once

#include <functional>
#include <memory>

#include "QuorinAction/Runtimes/SystemActions/HandOffAction.hpp"

namespace app {

/// Passes the selected text to a named system service, or asks for the list of services. The
/// desktop offers no service menu: the default performer answers false, so a named service
/// fails with a message that says so, and a blank name shows the services the handler offers.
class NamedServiceAction final : public HandOffAction {
public:
    /// Takes the service name and the text handed over; answers whether the service ran.
    /// Callable from any thread.
    using ServicePerformer = std::function<bool(const std::string& serviceName, const std::string& text)>;

    NamedServiceAction(std::string id, std::string title, core::ActionIcon icon, std::optional<std::string> serviceName,
                       std::optional<core::ActionChrome> chrome = std::nullopt,
                       std::optional<core::ExtensionActionRules> rules = std::nullopt,
                       ServicePerformer performService = nullptr);

    /// Answers false: there are no system services on this desktop.
    static bool performServiceUnavailable(const std::string& serviceName, const std::string& text);

    const std::optional<std::string>& serviceName() const { return serviceName_; }
    /// A blank or absent name gives `ShowServices` with the text; otherwise the performer runs
    /// with the untrimmed name: `None` when it ran, else throws a core::Error ("Velloq.ActionError",
    /// 1) naming the service.
    core::ActionResult perform(const core::ActionContext& context) const override;

private:
    std::optional<std::string> serviceName_;
    ServicePerformer performService_;
};

}  // namespace app
