/*
 * Lays out the sidebar and the detail card and keeps them in step with the router. The constructor
 * builds the widgets first and subscribes afterwards: path changes go to the page stack and
 * repaint the sidebar list, row revisions refresh the sidebar, and notice changes run
 * showNotice(). A notice becomes a banner that is a child of the page area but in no layout, so
 * placeBanner() sets its geometry by hand, once on creation and again from eventFilter() when the
 * area is resized. The banner's buttons only call the router; the view itself replaces a banner
 * nowhere but in showNotice().
 */
#include "QuorinAction/UI/Preferences/Views/PreferencesView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsNoticeBanner.hpp"
#include "QuorinAction/UI/Preferences/Views/NavigationStackView.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsDetailTopBar.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsSidebar.hpp"

namespace app {

namespace {

using Tokens = SettingsDesignTokens;

// The switch has no default, so a compiler can warn when a style is added; a value outside the
// enum falls through to info.
SettingsNoticeBanner::Style bannerStyle(SettingsNotice::Style style) {
    switch (style) {
        case SettingsNotice::Style::info: return SettingsNoticeBanner::Style::info;
        case SettingsNotice::Style::error: return SettingsNoticeBanner::Style::error;
        case SettingsNotice::Style::destructiveConfirmation: return SettingsNoticeBanner::Style::destructiveConfirmation;
    }
    return SettingsNoticeBanner::Style::info;
}

}  // namespace

/// The detail column's card: the window background in a rounded rectangle (radius 16) with a
/// hairline border.
class PreferencesView::DetailCard final : public QWidget {
public:
    DetailCard(DesktopAppearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {
        setObjectName("SettingsDetailCard");
        // The corners outside the rounded shape stay unpainted, so the view's own background shows
        // through them.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Tokens tokens(appearance_);
        // The pen is 0.5 wide and centred on the outline, so a 0.25 inset keeps its outer half
        // inside the widget instead of clipped.
        const QRectF shape = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(QPen(tokens.color(Tokens::Palette::detailCardBorder), 0.5));
        painter.setBrush(tokens.color(Tokens::Palette::detailCardBackground));
        painter.drawRoundedRect(shape, Tokens::detailCardRadius, Tokens::detailCardRadius);
    }

private:
    DesktopAppearance& appearance_;
};

PreferencesView::PreferencesView(Parts parts, QWidget* parent)
    : QWidget(parent), router_(parts.router), appearance_(parts.appearance) {
    setObjectName("PreferencesView");
    setMinimumSize(760, 560);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new SettingsSidebar(parts.root, parts.hub, appearance_, parts.customIconsDirectory, this);
    row->addWidget(sidebar_);

    auto* column = new QVBoxLayout;
    const int inset = static_cast<int>(Tokens::detailCardInset);
    // No inset on the left, where the card meets the sidebar; the other three sides leave the
    // view's background visible.
    column->setContentsMargins(0, inset, inset, inset);
    auto* card = new DetailCard(appearance_, this);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    topBar_ = new SettingsDetailTopBar(parts.router, parts.toolbar, parts.root, appearance_, card);
    cardLayout->addWidget(topBar_);
    pages_ = new QWidget(card);
    pages_->setObjectName("SettingsPages");
    auto* pagesLayout = new QVBoxLayout(pages_);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    stack_ = new NavigationStackView(std::move(parts.buildPage), pages_);
    // Passed as a function rather than a value, so the setting can be read afresh whenever the
    // stack asks.
    stack_->setReducedMotion([] { return DesktopAppearance::shared().reduceMotion(); });
    pagesLayout->addWidget(stack_);
    // The page area is a plain QWidget with no resizeEvent of its own to override here, so the
    // view watches it from outside.
    pages_->installEventFilter(this);
    cardLayout->addWidget(pages_, 1);
    column->addWidget(card);
    row->addLayout(column, 1);

    auto& router = parts.router;
    // The callback uses stack_ and sidebar_, so both must exist before this line. Capturing router
    // by reference is sound although parts dies with the constructor: the capture refers to the
    // router object itself, not to the member of parts.
    subscriptions_.push_back(router.path().subscribeWithCurrent([this, &router](const SettingsPath& path) {
        stack_->setPath(path, router.isAnimatingPathChange());
        sidebar_->list()->viewport()->update();
    }));
    subscriptions_.push_back(parts.root.rowsRevision().subscribe([this](int) { sidebar_->refresh(); }));
    subscriptions_.push_back(router.notice().subscribe([this](const auto&) { showNotice(); }));
    // New desktop colours: the sidebar is drawn afresh.
    connect(&appearance_, &DesktopAppearance::changed, this, [this] {
        sidebar_->refresh();
        update();
    });
    // Picks up a notice that was already set before this view was built.
    showNotice();
}

PreferencesView::~PreferencesView() = default;

// Swaps the banner for the router's current notice. The old banner is dropped from banner_ before
// it leaves, so placeBanner() and noticeBanner() no longer see it, and it deletes itself once its
// exit has finished. Without a notice nothing replaces it.
void PreferencesView::showNotice() {
    if (banner_) {
        auto* old = banner_.data();
        banner_ = nullptr;
        old->leave([old] { old->deleteLater(); });
    }
    const auto& notice = router_.notice().get();
    if (!notice) return;
    auto* banner = new SettingsNoticeBanner({notice->title, notice->message, bannerStyle(notice->style), notice->confirmTitle,
                                             notice->isConfirmation()},
                                            appearance_, pages_);
    banner->setObjectName("SettingsNoticeBanner");
    connect(banner, &SettingsNoticeBanner::dismissed, this, [this] { router_.dismissNotice(); });
    connect(banner, &SettingsNoticeBanner::confirmed, this, [this] { router_.confirmNotice(); });
    banner_ = banner;
    // Geometry comes before enter(), so the banner has its final place when it appears; raise()
    // puts it above the page stack, its sibling.
    placeBanner();
    banner->raise();
    banner->enter();
    // The keyboard lands on the harmless choice: Tab reaches the confirm button.
    if (auto* cancel = banner->cancelButton()) cancel->setFocus(Qt::OtherFocusReason);
}

void PreferencesView::placeBanner() {
    if (!banner_) return;
    const int room = pages_->width() - 32;
    const double most = banner_->content().isConfirmation ? SettingsNoticeBanner::confirmationMaxWidth
                                                          : SettingsNoticeBanner::noticeMaxWidth;
    // The width is the room less 16 on each side, capped by the style's maximum plus 24, and at
    // least 120. In an area 600 wide where the cap is larger, room is 568 and the banner starts at
    // x = 16. In one 140 wide, room is 108, so the floor of 120 wins and x is 10.
    const int width = std::max(120, std::min(room, static_cast<int>(most) + 24));
    banner_->setGeometry((pages_->width() - width) / 2, 8, width, banner_->heightForWidth(width));
}

bool PreferencesView::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed, never consumed, so the page area still handles its own resize.
    if (watched == pages_ && event->type() == QEvent::Resize) placeBanner();
    return QWidget::eventFilter(watched, event);
}

void PreferencesView::paintEvent(QPaintEvent*) {
    // The sidebar's material: the desktop has none, so the window colour a shade off the card.
    QPainter painter(this);
    const Tokens tokens(appearance_);
    auto base = tokens.color(SystemColor::windowBackground);
    painter.fillRect(rect(), tokens.scheme() == ColorScheme::dark ? base.lighter(115) : base.darker(104));
}

}  // namespace app
