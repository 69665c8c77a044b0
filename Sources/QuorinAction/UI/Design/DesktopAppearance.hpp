#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <optional>

#include "Core/System/Subject.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/QuorinKit/AdaptiveColor.hpp"
#include "QuorinAction/QuorinKit/ColorScheme.hpp"
#include "QuorinAction/QuorinKit/QuorinAppearance.hpp"

namespace app {

/// What the desktop says about the look, and the scheme the kit draws with.
///
/// The desktop's scheme, accent and reduce-motion come from the XDG desktop portal's Settings
/// (org.freedesktop.appearance color-scheme, accent-color, reduced-motion; GNOME's
/// enable-animations when the portal has no reduced-motion), read with ReadOne (Read on older
/// portals) and followed through SettingChanged; without a portal answer the application's
/// palette at creation decides the scheme and gives the accent. Transparency is reduced while
/// no compositing manager runs. The effective scheme is the one the user forced under
/// "quorin.appearance", else the desktop's; every adaptive colour resolves against it. Calls to
/// the portal are asynchronous with a deadline. Main thread; `changed` is emitted on it.
class DesktopAppearance final : public QObject {
    Q_OBJECT

public:
    /// Follows no portal until `followPortal`: the palette at creation decides.
    explicit DesktopAppearance(QObject* parent = nullptr);
    /// Follows the portal on `bus` at once (see `followPortal`).
    explicit DesktopAppearance(QDBusConnection bus, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    /// The process's appearance, made on first use (after the QApplication). It follows the
    /// portal once the tray calls `followPortal` after its icon shows: subscribing to the
    /// portal's signal looks its owner up with a call that is waited for.
    static DesktopAppearance& shared();

    /// Asks the portal on `bus` (normally the session bus; a disconnected one asks nothing) and
    /// follows its changes from now on; a second call does nothing.
    void followPortal(QDBusConnection bus);

    ColorScheme desktopScheme() const;
    std::optional<ColorScheme> forcedScheme() const { return forced_; }
    ColorScheme effectiveScheme() const { return forced_.value_or(desktopScheme()); }
    /// The desktop's accent (the kit's `controlAccent`).
    QColor controlAccent() const;
    bool reduceMotion() const;
    bool reduceTransparency() const { return !compositorPresent_; }
    /// Whether a portal answered for the colour scheme.
    bool hasPortalScheme() const { return portalScheme_.has_value(); }

    QColor resolve(const AdaptiveColor& color) const;
    /// The window background and primary text of the effective scheme.
    QColor windowColor() const;
    QColor textColor() const;
    /// The Fusion palette the application gets for a scheme.
    QPalette palette(ColorScheme scheme) const;

    /// Forces a scheme (light, dark) or follows the desktop again (system); the application
    /// gets the Fusion style with the palette of the effective scheme, from now on after every
    /// change of it.
    void apply(QuorinAppearance appearance);
    void applyStored(const core::UserDefaults& defaults);

    /// Follows whether a compositing manager runs (the window layer's published value).
    void followCompositor(const core::Published<bool>& present);
    void setCompositorPresent(bool present);

signals:
    /// The effective scheme, the accent, reduce-motion or reduce-transparency may have changed.
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& group, const QString& key);
    void readLegacy(const QString& group, const QString& key);
    void take(const QString& group, const QString& key, const QVariant& value);
    void update();

    std::optional<QDBusConnection> bus_;
    QPalette startPalette_;
    std::optional<ColorScheme> forced_;
    std::optional<ColorScheme> portalScheme_;
    std::optional<QColor> portalAccent_;
    std::optional<bool> portalReducedMotion_;
    std::optional<bool> gnomeAnimations_;
    bool compositorPresent_ = false;
    bool applied_ = false;
    core::Subscription compositor_;
    // What `changed` was last sent for, so a repeated value sends nothing.
    struct Seen {
        ColorScheme scheme = ColorScheme::light;
        QRgb accent = 0;
        bool reduceMotion = false;
        bool reduceTransparency = true;
        bool operator==(const Seen&) const = default;
    };
    std::optional<Seen> seen_;
};

}  // namespace app
