/*
 * Mirrors the preset list into the action catalogue. An announcement posts a sync to the main
 * queue, and the sync compares the list with what it last registered, then does nothing, replaces
 * actions in place or swaps the whole set. The remembered ids and fingerprints drive that choice.
 */
#include "QuorinAction/AI/AIActionSync.hpp"

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIAction.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"

namespace app {

AIActionSync::AIActionSync(core::ActionCoordinator& coordinator, const AIServiceManager& presets)
    : coordinator_(coordinator), presets_(presets) {}

std::shared_ptr<AIActionSync> AIActionSync::make(core::ActionCoordinator& coordinator,
                                                 const AIServiceManager& presets) {
    std::shared_ptr<AIActionSync> made(new AIActionSync(coordinator, presets));
    // start() needs weak_from_this(), which works only once a shared_ptr owns the object, so it
    // cannot run in the constructor.
    made->start();
    return made;
}

void AIActionSync::start() {
    core::MainQueue::assertMainThread("AIActionSync");
    std::weak_ptr<AIActionSync> weak = weak_from_this();
    const void* sender = &presets_;
    // The callback holds only a weak reference, so neither the subscription nor a posted turn
    // keeps this object alive. The sender's address is compared and never dereferenced.
    observer_ = AIServiceManager::presetsDidChange().subscribe([weak, sender](const void* from) {
        if (from != sender) return;
        // Never inside the write of the list: on a later turn of the main queue.
        core::MainQueue::post([weak] {
            if (const auto self = weak.lock()) self->sync();
        });
    });
    sync();
    coordinator_.registerAction(std::make_shared<AIToolsAction>(presets_));
}

void AIActionSync::sync() {
    core::MainQueue::assertMainThread("AIActionSync");
    const auto presets = presets_.presets();
    std::vector<std::string> fingerprint;
    std::vector<std::string> ids;
    fingerprint.reserve(presets.size());
    ids.reserve(presets.size());
    for (const auto& preset : presets) {
        // Covers every field of a preset, so an edited prompt or a flipped switch also counts as a
        // change.
        fingerprint.push_back(preset.id + "|" + preset.title + "|" + preset.prompt + "|" +
                              (preset.isEnabled ? "true" : "false"));
        ids.push_back(std::string(AIServiceManager::actionIDPrefix) + preset.id);
    }
    // An empty list on the first sync equals the initial empty fingerprint, so nothing is
    // registered.
    if (fingerprint == lastFingerprint_) return;

    core::ActionList actions;
    actions.reserve(presets.size());
    for (const auto& preset : presets) actions.push_back(std::make_shared<AIAction>(preset.id, preset.title, presets_));
    if (ids == registeredOrder_) {
        // Same presets in the same order: each replaces its older self in place.
        for (const auto& action : actions) coordinator_.registerAction(action);
    } else {
        // Adding, removing or reordering presets changes the ids: going from a, b to b, a lands
        // here, whereas renaming a does not.
        coordinator_.replaceActions([](const core::Action& action) { return core::ActionIdentity::isAIPreset(action); },
                                    actions);
    }
    // Stored only after the coordinator calls, so if one throws, the next sync tries again.
    registeredOrder_ = std::move(ids);
    lastFingerprint_ = std::move(fingerprint);
}

}  // namespace app
