#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <optional>

namespace app {

class SettingsDesignTokens;

/// The small controls of the settings pages: a filled capsule or circle with a hairline border
/// inside its edge. `paintBackground` goes behind the content, `paintBorder` over it; neither
/// adds padding: the caller sizes the control. With a tint the shape is filled with it and
/// ringed with it at 30 %; without, it is the neutral pill with the row border.
struct SettingsControlShape {
    SettingsControlShape() = delete;

    enum class Form { capsule, circle };

    static QPainterPath path(const QRectF& rect, Form form);
    static void paintBackground(QPainter& painter, const QRectF& rect, Form form,
                                const std::optional<QColor>& tint, const SettingsDesignTokens& tokens);
    static void paintBorder(QPainter& painter, const QRectF& rect, Form form,
                            const std::optional<QColor>& tint, const SettingsDesignTokens& tokens);
    /// The glass forms. The desktop has no glass material for controls, so they are drawn as
    /// the filled forms, whatever `interactive` says, as the kit's glass is without a
    /// compositor.
    static void paintGlassBackground(QPainter& painter, const QRectF& rect, Form form,
                                     const std::optional<QColor>& tint, bool interactive,
                                     const SettingsDesignTokens& tokens);
    static void paintGlassBorder(QPainter& painter, const QRectF& rect, Form form,
                                 const std::optional<QColor>& tint, bool interactive,
                                 const SettingsDesignTokens& tokens);
};

}  // namespace app
