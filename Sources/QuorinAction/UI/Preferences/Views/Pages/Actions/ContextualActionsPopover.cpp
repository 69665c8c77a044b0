/*
 * Shows a popup with one switch per eligible action, or a short caption when there are none. The
 * list is built by rebuild, which runs at construction and again whenever the customizations
 * change. A switch writes to the settings store, and the store's publisher then brings the shown
 * switches into line, so the setting stays the single source of truth. switches_ and switchIDs_
 * are parallel lists that join the two directions.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ContextualActionsPopover.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionsPageRules.hpp"

namespace app {

namespace {
using Palette = SettingsDesignRules::Palette;
}  // namespace

ContextualActionsPopover::ContextualActionsPopover(std::function<core::ActionList()> actions,
                                                   const core::ActionCustomizationManager& customizations,
                                                   core::SettingsStore& settings, DesktopAppearance& appearance,
                                                   std::filesystem::path customIconsDirectory, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      actions_(std::move(actions)),
      customizations_(customizations),
      settings_(settings),
      appearance_(appearance),
      customIconsDirectory_(std::move(customIconsDirectory)) {
    setObjectName("ContextualActionsPopover");
    setAccessibleName("Toggle Actions");
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(280);
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(14, 14, 14, 14);
    content_->setSpacing(10);
    auto* title = new KitLabel("Toggle Actions", SettingsDesignTokens::font(13, FontWeight::semibold),
                               Palette::rowTitleColor, appearance_, this);
    title->setHeading(true);
    content_->addWidget(title);
    content_->addWidget(new SettingsDivider(appearance_, this));
    subscriptions_.push_back(
        settings_.publisher(core::SettingKeys::disabledContextualActionIDs()).subscribe([this](const auto& disabled) {
            // The same index in both lists means the same action. With a disabled set holding only
            // "a", the switch of "a" shows off and that of "b" shows on. Before the first rebuild
            // the lists are empty and a call here does nothing.
            for (std::size_t i = 0; i < switches_.size(); ++i) switches_[i]->showValue(!disabled.contains(switchIDs_[i]));
        }));
    // Titles and icons come from the customizations, so a change there needs new rows and not just
    // new switch values.
    subscriptions_.push_back(customizations_.overrides().subscribe([this](const auto&) { rebuild(); }));
    rebuild();
}

void ContextualActionsPopover::showBelow(QWidget& anchor) {
    // Settles the popup on the height of the current list before it is shown.
    adjustSize();
    const QPoint below = anchor.mapToGlobal(QPoint(anchor.width() / 2, anchor.height()));
    // Centres the popup under the anchor with a gap of 6. An anchor 100 wide whose left edge is at
    // 400 on the screen has its middle at 450, and the popup, 280 wide, starts at 310.
    move(below.x() - width() / 2, below.y() + 6);
    show();
}

void ContextualActionsPopover::rebuild() {
    // A switch may be the caller: the old list goes on a later turn.
    if (body_) {
        body_->hide();
        content_->removeWidget(body_);
        body_->deleteLater();
    }
    // Cleared at once although the old switches live on until the deferred deletion: a settings
    // change after that would otherwise reach deleted widgets.
    switches_.clear();
    switchIDs_.clear();
    // The old scroll area is on its way out, and the pointer must stay null if the branch without
    // eligible actions is taken.
    list_ = nullptr;
    // A missing action source counts as an empty list and leads to the caption.
    const auto eligible = ContextualActionsList::eligible(actions_ ? actions_() : core::ActionList{});
    if (eligible.empty()) {
        auto* empty = new KitLabel("No actions with detection rules found.", SettingsDesignTokens::captionFont(),
                                   Palette::secondaryText, appearance_, this);
        empty->setContentsMargins(0, 8, 0, 8);
        body_ = empty;
        content_->addWidget(body_);
        adjustSize();
        return;
    }
    list_ = new QScrollArea(this);
    body_ = list_;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Height follows from the number of eligible actions, since the popup sizes itself to its
    // content.
    list_->setFixedHeight(static_cast<int>(ContextualActionsList::listHeight(eligible.size())));
    list_->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget(list_);
    rows->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 4, 0);
    rowsLayout->setSpacing(8);
    const auto disabled = settings_.get(core::SettingKeys::disabledContextualActionIDs());
    for (const auto& action : eligible) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* icon = new ActionIconView(customizations_.tableIcon(*action), 15, 1, customIconsDirectory_, appearance_, row);
        icon->setFixedSize(18, 18);
        line->addWidget(icon);
        const auto title = customizations_.displayTitle(*action);
        auto* label = new KitLabel(QString::fromStdString(title), SettingsDesignTokens::font(12.5), Palette::rowTitleColor,
                                   appearance_, row);
        // Ignoring the title's own width lets the label take just what the icon and switch leave
        // over, so a long title cannot widen the row beyond the fixed popup.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        line->addSpacing(8);
        auto* toggle = new QuorinToggle(appearance_, row);
        // Set before the toggled signal is connected, so showing the stored state does not write
        // the setting back.
        toggle->showValue(!disabled.contains(action->id()));
        toggle->setAccessibleName(QString::fromStdString("Prioritize " + title));
        // The id is copied because the handler outlives the loop and its list of actions.
        connect(toggle, &QAbstractButton::toggled, this, [this, id = action->id()](bool on) {
            const auto key = core::SettingKeys::disabledContextualActionIDs();
            // Starts from the set as stored now, not the copy read while building, so earlier
            // changes by other switches are kept.
            settings_.set(key, ContextualActionsList::switched(settings_.get(key), id, on));
        });
        line->addWidget(toggle);
        switches_.push_back(toggle);
        switchIDs_.push_back(action->id());
        rowsLayout->addWidget(row);
    }
    rowsLayout->addStretch(1);
    // The scroll area takes ownership of the rows, so they go when it is deleted.
    list_->setWidget(rows);
    content_->addWidget(list_);
    adjustSize();
}

}  // namespace app
