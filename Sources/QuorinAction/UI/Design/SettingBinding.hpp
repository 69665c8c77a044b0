#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "Core/Settings/SettingKey.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Subject.hpp"

namespace app {

/// The signal side of a setting binding (templates cannot declare signals).
class SettingBindingBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// How many change notices reached this binding.
    std::uint64_t revision() const { return revision_; }

signals:
    /// The key was written, by anyone, on any thread; emitted on the main queue once per write.
    void changed();

protected:
    void announce() {
        ++revision_;
        emit changed();
    }

private:
    std::uint64_t revision_ = 0;
};

/// A view's handle on one setting: reads always go to the store (nothing is cached), writes go
/// to the store, and every write of the key (through this binding, another one, a link, the
/// tray) emits `changed` once, on the main queue. A destroyed binding hears nothing more.
/// Built and used on the main thread; the store must outlive it.
template <typename T>
class SettingBinding final : public SettingBindingBase {
public:
    SettingBinding(core::SettingsStore& store, core::SettingKey<T> key, QObject* parent = nullptr)
        : SettingBindingBase(parent), store_(store), key_(std::move(key)) {
        std::weak_ptr<SettingBinding*> weak = self_;
        // The store calls back on the writing thread under its lock: only a hop to the main
        // queue happens there.
        subscription_ = store_.publisher(key_).subscribe([weak](const T&) {
            core::MainQueue::post([weak] {
                if (const auto self = weak.lock()) (*self)->announce();
            });
        });
    }
    ~SettingBinding() override { subscription_.cancel(); }

    T value() const { return store_.get(key_); }
    void setValue(const T& value) { store_.set(key_, value); }
    const core::SettingKey<T>& key() const { return key_; }

private:
    core::SettingsStore& store_;
    core::SettingKey<T> key_;
    std::shared_ptr<SettingBinding*> self_ = std::make_shared<SettingBinding*>(this);
    core::Subscription subscription_;
};

}  // namespace app
