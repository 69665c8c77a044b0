#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/Actions/ActionCoordinator.hpp"
#include "Core/System/Subject.hpp"

namespace app {

class AIServiceManager;

/// Keeps one catalogue action per AI preset, in step with the preset list. A rename or a
/// switch keeps each action at its place; any other change of the list replaces them all.
/// Each announced write of the list is followed one main-queue turn later, never inside the
/// write itself.
///
/// Main thread only. The application keeps the one instance for the life of the process.
class AIActionSync final : public std::enable_shared_from_this<AIActionSync> {
public:
    /// Starts following `presets`' announcements (only those it sends), synchronises once and
    /// registers the AI Tools entry. Both collaborators outlive the synchroniser.
    static std::shared_ptr<AIActionSync> make(core::ActionCoordinator& coordinator, const AIServiceManager& presets);

    AIActionSync(const AIActionSync&) = delete;
    AIActionSync& operator=(const AIActionSync&) = delete;

    /// Brings the registered preset actions in line with the preset list.
    void sync();

    /// The action ids the last synchronisation registered, in preset order.
    const std::vector<std::string>& registeredOrder() const { return registeredOrder_; }

private:
    AIActionSync(core::ActionCoordinator& coordinator, const AIServiceManager& presets);
    void start();

    core::ActionCoordinator& coordinator_;
    const AIServiceManager& presets_;
    std::vector<std::string> registeredOrder_;
    std::vector<std::string> lastFingerprint_;
    core::Subscription observer_;
};

}  // namespace app
