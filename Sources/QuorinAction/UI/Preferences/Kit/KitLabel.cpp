#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"

#include <QAccessibleWidget>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

// A kit label as accessibility sees it: its text, as a heading or as static text.
class KitLabelAccessible final : public QAccessibleWidget {
  public:
    explicit KitLabelAccessible(KitLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override {
        return static_cast<KitLabel*>(widget())->isHeading() ? QAccessible::Heading : QAccessible::StaticText;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<KitLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* kitLabelFactory(const QString& className, QObject* object) {
    auto* label = className == QLatin1String("app::KitLabel") ? qobject_cast<KitLabel*>(object) : nullptr;
    return label ? new KitLabelAccessible(label) : nullptr;
}

}  // namespace

KitLabel::KitLabel(const QString& text, const QFont& font, SettingsColor color, DesktopAppearance& appearance,
                   QWidget* parent)
    : QLabel(text, parent), color_(color), appearance_(appearance) {
    // Before any interface of a kit label is made, so every one of them is the kit's.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(kitLabelFactory);
        return true;
    }();
    (void)accessibleInstalled;
    setTextFormat(Qt::PlainText);
    setFont(font);
    applyColor();
    connect(&appearance_, &DesktopAppearance::changed, this, &KitLabel::applyColor);
}

void KitLabel::setColor(SettingsColor color) {
    color_ = color;
    applyColor();
}

void KitLabel::setHeading(bool heading) { heading_ = heading; }

void KitLabel::applyColor() {
    QPalette colours = palette();
    const QColor colour = SettingsDesignTokens(appearance_).color(color_);
    colours.setColor(QPalette::WindowText, colour);
    // In a disabled section the text dims with the section's controls, as far as they do.
    QColor dimmed = colour;
    dimmed.setAlphaF(colour.alphaF() * 0.4f);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    setPalette(colours);
}

}  // namespace app
