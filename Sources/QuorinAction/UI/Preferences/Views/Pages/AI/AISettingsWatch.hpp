#pragma once

#include <QObject>

#include <memory>
#include <vector>

#include "Core/Settings/SettingsStore.hpp"

namespace app {

class SettingBindingBase;

/// Tells the AI pages that an AI setting was written (by the page, the tray, a link or anyone):
/// one `changed` on the main queue for a burst of writes (a preset writes three keys).
class AISettingsWatch final : public QObject {
    Q_OBJECT

public:
    explicit AISettingsWatch(core::SettingsStore& settings, QObject* parent = nullptr);
    ~AISettingsWatch() override;

signals:
    void changed();

private:
    void schedule();

    std::vector<std::unique_ptr<SettingBindingBase>> bindings_;
    bool pending_ = false;
};

}  // namespace app
