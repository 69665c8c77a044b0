/*
 * Stacks a wrapping title and, when there is text for it, a wrapping subtitle in a column without
 * margins. The subtitle label exists only if the text is present and not empty, and its pointer
 * stays null otherwise, which is why the getter checks it. Both texts are fixed at construction.
 */
#include "QuorinAction/UI/Preferences/Kit/QuorinRowLabel.hpp"

#include <QVBoxLayout>

#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/QuorinKit/QuorinTheme.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

QuorinRowLabel::QuorinRowLabel(const std::string& title, const std::optional<std::string>& subtitle,
                               DesktopAppearance& appearance, QWidget* parent, SubtitleStyle style)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    title_ = new KitLabel(QString::fromStdString(title), SettingsDesignTokens::font(QuorinRow::titleFont),
                          QuorinSettingsMetrics::textPrimary, appearance, this);
    title_->setWordWrap(true);
    column->addWidget(title_);
    // An empty string counts as no subtitle, so no blank line is left under the title.
    if (subtitle && !subtitle->empty()) {
        // The style picks the font alone; colour and wrapping are the same for both.
        const QFont font = style == SubtitleStyle::kit ? SettingsDesignTokens::font(QuorinRow::subtitleFont)
                                                       : SettingsDesignTokens::captionFont();
        subtitle_ = new KitLabel(QString::fromStdString(*subtitle), font, QuorinSettingsMetrics::textTertiary,
                                 appearance, this);
        subtitle_->setWordWrap(true);
        column->addWidget(subtitle_);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString QuorinRowLabel::title() const { return title_->text(); }

QString QuorinRowLabel::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

}  // namespace app
