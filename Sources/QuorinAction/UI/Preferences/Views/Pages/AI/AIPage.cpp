/*
 * Builds the AI settings page as one scrolling column: a header card with the master switch, then
 * the provider section, then the actions section. The switch writes to the manager, and the page's
 * settings watch, which it also hands to both sections, brings a changed setting back into the
 * widgets. The page owns the model listing while the provider section's form merely refers to it,
 * and that fixes the order of teardown.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIPage.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/AI/AIModelListing.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsTint.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIActionsSection.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIProviderSection.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AISettingsWatch.hpp"

namespace app {

AIPage::AIPage(PreferencesServices& services, SettingsRouter& router, DesktopAppearance& appearance,
               std::unique_ptr<AIModelListing> listing, QWidget* parent)
    : QWidget(parent),
      manager_(*services.ai),
      listing_(listing ? std::move(listing) : std::make_unique<WorkerModelListing>()),
      watch_(new AISettingsWatch(services.settings, this)),
      page_(new QuorinSettingsPage(this)) {
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(page_);
    setObjectName("SettingsPage:ai");
    setAccessibleName(QString::fromStdString(core::L("AI")));

    // The header: what the page is about, and the one switch that stays live when AI is off.
    auto* header = new SettingsCard(std::nullopt, std::nullopt, appearance);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(14);
    line->addWidget(new SettingsIconTile("sparkle", SettingsTint::neutral, 42, appearance), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    const auto title = QString::fromStdString(core::L("AI Tools"));
    const auto subtitle = QString::fromStdString(core::L("Rewrite, summarize, translate or ask about the selected text."));
    auto* titleLabel = new KitLabel(title, SettingsDesignTokens::font(16, FontWeight::semibold),
                                    QuorinSettingsMetrics::textPrimary, appearance, row);
    auto* subtitleLabel = new KitLabel(subtitle, SettingsDesignTokens::font(12), QuorinSettingsMetrics::textSecondary,
                                       appearance, row);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // The stretch gives all spare width to the texts, so the switch stays at the right edge and
    // the wrapping subtitle takes the room that is left.
    line->addLayout(texts, 1);
    line->addSpacing(12);
    switch_ = new QuorinToggle(appearance, row);
    switch_->setObjectName("AIMasterSwitch");
    switch_->nameAfterRow(title, subtitle);
    // Set before the connection below, so that showing the initial state cannot call
    // setAIEnabled().
    switch_->showValue(manager_.isAIEnabled());
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) { manager_.setAIEnabled(on); });
    line->addWidget(switch_, 0, Qt::AlignVCenter);
    header->addRow(row);
    page_->addPart(header);

    provider_ = new AIProviderSection(std::make_unique<AIProviderForm>(manager_, services.settings, *listing_), *watch_,
                                      appearance);
    page_->addPart(provider_);
    actions_ = new AIActionsSection(manager_, router, *watch_, appearance);
    page_->addPart(actions_);

    // The state is read back from the manager, so the switch also follows a change that was not
    // made with it.
    connect(watch_, &AISettingsWatch::changed, this, [this] { switch_->showValue(manager_.isAIEnabled()); });
}

// The sections go first: their form holds the listing, which must outlive it.
AIPage::~AIPage() {
    // Members are destroyed before QWidget's destructor deletes the children. Without these
    // deletes listing_ would be gone while the provider section's form still referred to it.
    // Deleting a child also removes it from its parent, so Qt does not delete it a second time.
    delete provider_;
    delete actions_;
}

}  // namespace app
