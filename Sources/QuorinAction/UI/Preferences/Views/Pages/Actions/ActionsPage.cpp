/*
 * Builds the page that shows the action outline, the no-match placeholder over it and the round
 * help button. The constructor creates the coordinator, hands it callbacks into the page, then
 * builds the outline table on top of it; opening, configuring and confirming go on to the router.
 * When the coordinator syncs, updatePlaceholder tests the current query against the catalogue and
 * shows or hides the placeholder. Switch changes are gathered into one deferred refresh. Work that
 * the page itself defers holds a weak pointer to alive_ and checks it before touching the page.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPage.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionsPageRules.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDestination.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsOutlineView.hpp"

namespace app {

namespace {

using Palette = SettingsDesignRules::Palette;

constexpr int kPageWidth = 560;
constexpr int kHelpSide = 28;
constexpr int kHelpMargin = 16;

/// The round "?" in the page's corner: a circle in the quaternary fill, the whole circle the
/// hit area.
class HelpButton final : public QAbstractButton {
  public:
    HelpButton(DesktopAppearance& appearance, QWidget* parent) : QAbstractButton(parent), appearance_(appearance) {
        setFixedSize(kHelpSide, kHelpSide);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Colours are looked up in paintEvent, so a repaint is enough to follow an appearance
        // change.
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }

  protected:
    // Compares squared distances from the centre, which avoids a square root. With a side of 28
    // the limit is 28 * 28 / 4 = 196: the point (14, 0) is 14 from the centre (14, 14) and hits,
    // while the corner (0, 0) gives 392 and misses.
    bool hitButton(const QPoint& point) const override {
        const QPointF d = QPointF(point) - QRectF(rect()).center();
        return d.x() * d.x() + d.y() * d.y() <= kHelpSide * kHelpSide / 4.0;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        QColor fill = tokens.color(Palette::primaryText);
        // The fill is the text colour made faint, so it suits light and dark appearances; a
        // pressed button doubles the opacity from 0.08 to 0.16.
        fill.setAlphaF(isDown() ? 0.16f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The half-pixel inset keeps the antialiased edge inside the widget, where it would
        // otherwise be clipped flat.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(tokens.color(Palette::secondaryText));
        painter.setFont(SettingsDesignTokens::font(13, FontWeight::semibold));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
        if (hasFocus()) {
            QPainterPath ring;
            ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            tokens.paintFocusRing(painter, ring);
        }
    }

  private:
    DesktopAppearance& appearance_;
};

/// The help text under the button, in a popup that closes on any click outside it.
QFrame* makeHelpPopover(DesktopAppearance& appearance, QWidget* parent) {
    auto* popover = new QFrame(parent, Qt::Popup);
    popover->setObjectName("ActionsHelpPopover");
    popover->setAccessibleName("About the Actions list");
    popover->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(popover);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);
    auto* symbol = new QLabel(popover);
    const SettingsDesignTokens tokens(appearance);
    QPixmap pixmap(30, 30);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed and copied into the label.
        QPainter painter(&pixmap);
        paintTintedSymbol(painter, QRectF(0, 0, 30, 30), "hand.draw", tokens.color(Palette::secondaryText));
    }
    // Set after painting, so the symbol is drawn across the full 30 device pixels and then shows
    // at 15 logical pixels. Setting it earlier would make the painter work in logical units and
    // the 30 by 30 rectangle would overflow.
    pixmap.setDevicePixelRatio(2);
    symbol->setPixmap(pixmap);
    symbol->setAlignment(Qt::AlignTop);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* text = new KitLabel(
        "Drag to reorder the popup bar or group actions. Turn off an action to hide it. An alias or hotkey "
        "triggers an action anywhere.",
        SettingsDesignTokens::calloutFont(), Palette::primaryText, appearance, popover);
    text->setWordWrap(true);
    // What the row leaves for the text: 300 wide, less two margins of 16, the 15 wide symbol and
    // the spacing of 10, which is 243. A change to one of those numbers must be carried over here,
    // or the text no longer fits the popover.
    text->setFixedWidth(300 - 32 - 15 - 10);
    row->addWidget(text);
    popover->setFixedWidth(300);
    return popover;
}

}  // namespace

ActionsPage::ActionsPage(Collaborators collaborators, QWidget* parent)
    : QWidget(parent), c_(std::move(collaborators)) {
    setObjectName("SettingsPage:customize");
    setAccessibleName("Actions");
    // Must exist before the outline table, which is given a reference to it. The callbacks capture
    // the page itself, which owns the coordinator and so outlives it.
    coordinator_ = std::make_unique<ActionsOutlineCoordinator>(ActionsOutlineCoordinator::Collaborators{
        .catalog = c_.catalog,
        .state = c_.state,
        .later = c_.later,
        .onOpenNode = [this](const OutlineNode& node) { openNode(node); },
        .didSync = [this] { updatePlaceholder(); },
        .arranging = c_.arranging,
        .commands = c_.commands,
        .confirmDestructive =
            [this](const ActionDeletion::Confirmation& confirmation, std::function<void()> confirmed) {
                c_.router.confirmDestructive(confirmation.title, confirmation.message, confirmation.confirmTitle,
                                             std::move(confirmed));
            },
        .onEditGroup = [this](const std::string& groupID) { editGroup(groupID); },
        .onCreateGroupFromSelection = [this] { createGroupFromSelection(); },
    });

    // A package header gets a switch for its whole package, along with its gating reason; another
    // row gets the switch of its own action. Both work on the same two sets, so package and action
    // switches see each other's changes.
    const auto binding = [this](const OutlineNode& node) -> BoolBinding {
        if (const auto* header = std::get_if<OutlineNode::PackageHeader>(&node.kind)) {
            return ActionEnablement::packageBinding(header->packageID, header->gatedReason, c_.disabledPackages,
                                                    c_.enablement);
        }
        return ActionEnablement::binding(node.action(), c_.disabledActionIDs, c_.disabledPackages, c_.enablement);
    };
    OutlineRowCommands commands{
        .binding = binding,
        .configure =
            [this](const OutlineNode& node) {
                // A row without an action has nothing to configure and the command does nothing.
                if (const auto action = node.action()) c_.router.open(*action);
            },
        .uninstall =
            [this](const OutlineNode& node) {
                if (const auto* header = std::get_if<OutlineNode::PackageHeader>(&node.kind))
                    confirmUninstall(header->packageID);
            },
    };

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // The stretches of 1, 100 and 1 give the column nearly the full width until it reaches its
    // maximum; the rest is then split evenly. On a page 800 wide the column takes 560 and 120
    // stays free on either side.
    page->addStretch(1);
    column_ = new QWidget(this);
    column_->setMaximumWidth(kPageWidth);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    page->addWidget(column_, 100);
    page->addStretch(1);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 14, 0, 0);
    outline_ = new ActionsOutlineTableView(*coordinator_, std::move(commands), c_.appearance, c_.customIconsDirectory,
                                           column_);
    columnLayout->addWidget(outline_);

    // The placeholder lies over the outline, centred, and takes no clicks.
    placeholder_ = new QWidget(column_);
    placeholder_->setObjectName("ActionsNoMatches");
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* placeholderLayout = new QVBoxLayout(placeholder_);
    placeholderLayout->addStretch(1);
    // Starts empty; updatePlaceholder fills in the query.
    placeholderTitle_ = new KitLabel("", SettingsDesignTokens::font(17, FontWeight::semibold), Palette::secondaryText,
                                     c_.appearance, placeholder_);
    placeholderTitle_->setAlignment(Qt::AlignCenter);
    placeholderTitle_->setWordWrap(true);
    placeholderLayout->addWidget(placeholderTitle_);
    auto* hint = new KitLabel("Check the spelling or try a new search.", SettingsDesignTokens::calloutFont(),
                              Palette::tertiaryText, c_.appearance, placeholder_);
    hint->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(hint);
    placeholderLayout->addStretch(1);
    placeholder_->hide();

    // A child of the page rather than of the column and in no layout, so it sits in the page's
    // corner even when the column is narrower. resizeEvent gives it its position.
    helpButton_ = new HelpButton(c_.appearance, this);
    helpButton_->setObjectName("ActionsHelpButton");
    helpButton_->setToolTip("About the Actions list");
    helpButton_->setAccessibleName("About the Actions list");
    connect(helpButton_, &QAbstractButton::clicked, this, &ActionsPage::toggleHelp);

    if (c_.observeSwitches) {
        subscriptions_ = c_.observeSwitches([this] {
            // The AI switch tells before it stores: the switches repaint on a later turn.
            if (switchesRefreshPending_) return;
            // Several changes before the deferred task runs lead to one refresh: the first sets
            // the flag and queues the task, the others return early. The task clears the flag
            // before refreshing, so a change made during the refresh queues a new one.
            switchesRefreshPending_ = true;
            c_.later([this, alive = std::weak_ptr<char>(alive_)] {
                // The page may be destroyed before the task runs, so this test has to come before
                // any member is read.
                if (alive.expired()) return;
                switchesRefreshPending_ = false;
                outline_->refreshSwitches();
            });
        });
    }
    // The shared query may already hold text when the page is built, so the placeholder is set
    // once without waiting for a sync.
    updatePlaceholder();
}

ActionsPage::~ActionsPage() {
    // The outline and its rows use the coordinator and the collaborators: they go first.
    subscriptions_.clear();
    // Left to QWidget, the children would be deleted after this class's members, and the outline
    // would then hold a reference to a coordinator that is gone. Deleting a child here also takes
    // it off its parent's list, so it is not deleted twice.
    delete outline_;
    delete helpPopover_;
}

// A row that is neither a package header nor has an action is ignored.
void ActionsPage::openNode(const OutlineNode& node) {
    if (const auto* header = std::get_if<OutlineNode::PackageHeader>(&node.kind)) {
        c_.router.show(SettingsDestination::path(header->packageID), true);
    } else if (const auto action = node.action()) {
        c_.router.open(*action);
    }
}

// The selection is read at the moment of the call, and the catalogue decides for a given id
// whether it may join a group.
void ActionsPage::createGroupFromSelection() {
    const auto& catalog = c_.catalog;
    c_.router.push(SettingsPage::newGroup(CustomizePage::groupCandidates(
        c_.state.selectedRowIDs.get(), catalog.actions(), catalog.groups(),
        [&catalog](const std::string& id) { return catalog.isEligibleForGrouping(id); })));
}

// Prefers the catalogue's action object with this id, so the router opens it as it does for a row.
// If the list has none, the settings page is pushed by id alone.
void ActionsPage::editGroup(const std::string& groupID) {
    const auto& actions = c_.catalog.actions();
    // The list may hold null entries, hence the test of the pointer before its id is read.
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a && a->id() == groupID; });
    if (found != actions.end()) {
        c_.router.open(**found);
    } else {
        c_.router.push(SettingsPage::action(groupID));
    }
}

void ActionsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the placeholder, so it has to copy the outline's geometry by hand. Both
    // are children of the column, so the coordinates match without mapping.
    placeholder_->setGeometry(outline_->geometry());
    // On a page of 600 by 400 the button lands at (556, 356), which leaves 16 free to its right
    // and below it.
    helpButton_->move(width() - kHelpMargin - kHelpSide, height() - kHelpMargin - kHelpSide);
    helpButton_->raise();
}

void ActionsPage::toggleHelp() {
    if (helpPopover_ && helpPopover_->isVisible()) {
        helpPopover_->hide();
        return;
    }
    // Built on first use and kept for later openings; the destructor deletes it.
    if (!helpPopover_) helpPopover_ = makeHelpPopover(c_.appearance, this);
    // The move below uses the popover's width and height, so the size must be settled first.
    helpPopover_->adjustSize();
    // Above the button, its right edge on the button's: the arrow edge is the bottom one.
    const QPoint anchor = helpButton_->mapToGlobal(QPoint(helpButton_->width(), 0));
    // With the button's top right corner at (900, 700) on the screen and a popover of 300 by 80,
    // the popover goes to (600, 614), which leaves a gap of 6 above the button.
    helpPopover_->move(anchor.x() - helpPopover_->width(), anchor.y() - helpPopover_->height() - 6);
    helpPopover_->show();
}

// Runs after a coordinator sync and once at the end of construction. Whether anything matches is
// decided from the query and the catalogue's actions, groups, customizations and bindings, not by
// counting rows in the table.
void ActionsPage::updatePlaceholder() {
    const auto& query = c_.state.query.get();
    const bool noMatches = CustomizePage::hasNoMatches(query, c_.catalog.actions(), c_.catalog.groups(),
                                                       c_.catalog.customizations(), c_.catalog.bindings());
    placeholderTitle_->setText(QString::fromStdString("No Results for \u201c" + query + "\u201d"));
    placeholder_->setGeometry(outline_->geometry());
    placeholder_->setVisible(noMatches);
    // Raised so that it is drawn above the outline, its sibling in the column.
    if (noMatches) placeholder_->raise();
}

// The id is copied into the callback because the caller's header may be gone by the time the user
// answers. The callback does nothing if the page was destroyed meanwhile or no uninstall function
// was supplied.
void ActionsPage::confirmUninstall(const std::string& packageID) {
    c_.router.confirmDestructive("Uninstall?", "", "Uninstall", [this, packageID, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired() && c_.uninstallPackage) c_.uninstallPackage(packageID);
    });
}

}  // namespace app
