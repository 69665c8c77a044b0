/*
 * Merges writes to seven AI settings into one signal: each key has its own binding, each binding's
 * change lands in schedule(), and the first of a burst queues a zero-delay timer that emits
 * changed() once for the lot.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AISettingsWatch.hpp"

#include <QTimer>

#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "QuorinAction/UI/Design/SettingBinding.hpp"

namespace app {

AISettingsWatch::AISettingsWatch(core::SettingsStore& settings, QObject* parent) : QObject(parent) {
    using K = AppSettingKeys;
    bindings_.push_back(std::make_unique<SettingBinding<bool>>(settings, core::SettingKeys::isAIEnabled()));
    for (auto key : {K::aiActiveProvider(), K::aiLocalPreset(), K::aiLocalURL(), K::aiLocalModel(),
                     K::aiLocalCustomModel(), K::aiActionPresetsJSON()}) {
        bindings_.push_back(std::make_unique<SettingBinding<std::string>>(settings, std::move(key)));
    }
    for (const auto& binding : bindings_) connect(binding.get(), &SettingBindingBase::changed, this, &AISettingsWatch::schedule);
}

AISettingsWatch::~AISettingsWatch() = default;

void AISettingsWatch::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a setting written by a listener during changed() queues
        // another round.
        pending_ = false;
        emit changed();
    });
}

}  // namespace app
