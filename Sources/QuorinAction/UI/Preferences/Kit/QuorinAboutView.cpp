/*
 * Builds the about page once, in its constructor: the identity section with the clickable icon,
 * family buttons and optional update check, then the links and the attribution lines. Clicks on
 * the icon are fed to a tap counter, and when it reports success the mascot greets and a signal
 * lets the page light the family buttons in turn. Finding siblings and opening links go through
 * functions in the environment, which may be empty and are tested before each call.
 */
#include "QuorinAction/UI/Preferences/Kit/QuorinAboutView.hpp"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"
#include "QuorinAction/QuorinKit/QuorinTheme.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinRowWithControl.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSection.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorletView.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

/// This application's id among the family's.
constexpr const char* kOwnFamilyID = "velloq";

/// One link of the links section: its symbol and title, then an outward arrow; one button.
class AboutLinkRow final : public QAbstractButton {
public:
    AboutLinkRow(QuorinAboutInfo::Link link, DesktopAppearance& appearance, QWidget* parent = nullptr)
        : QAbstractButton(parent), link_(std::move(link)), appearance_(appearance) {
        setText(QString::fromStdString(link_.title));
        setAccessibleName(text());
        // The target address is not drawn, so assistive technology gets it as the description.
        setAccessibleDescription(QString::fromStdString(link_.url.string()));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(SettingsDesignTokens::font(QuorinTheme::Font::rowTitle));
        setMinimumHeight(28);
    }
    const QuorinAboutInfo::Link& link() const { return link_; }
    QSize sizeHint() const override { return {200, 28}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        const QColor primary = tokens.color(SettingsDesignRules::Palette::primaryText);
        const QColor tertiary = tokens.color(SettingsDesignRules::Palette::tertiaryText);
        const QRectF box = rect();
        // The symbol is centred on the row: at a height of 28 it covers 6 to 22.
        paintTintedSymbol(p, QRectF(0, box.center().y() - 8, 16, 16), link_.systemImage, primary);
        p.setPen(primary);
        p.setFont(font());
        // Text starts at 24, 8 after the symbol, and stops 20 short of the right edge; the arrow
        // begins 12 short of it, so 8 stay free there as well.
        p.drawText(box.adjusted(24, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        paintTintedSymbol(p, QRectF(box.right() - 12, box.center().y() - 5, 10, 10), "arrow.up.right", tertiary);
        if (hasFocus()) {
            // Pulled in by 1 because painting is clipped to the widget's edges.
            QPainterPath ring;
            ring.addRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
            tokens.paintFocusRing(p, ring);
        }
    }

private:
    QuorinAboutInfo::Link link_;
    DesktopAppearance& appearance_;
};

/// A product of the family: its icon, with a dot that pops up during the greeting.
class FamilyProductButton final : public QToolButton {
public:
    FamilyProductButton(const QuorinFamilySibling& sibling, int iconSize, QWidget* parent = nullptr)
        : QToolButton(parent), iconSide_(iconSize) {
        setAutoRaise(true);
        // The icon comes from the desktop theme under the bundle id; if the theme has none, the
        // tooltip and accessible name still identify the product.
        setIcon(QIcon::fromTheme(QString::fromStdString(sibling.app.bundleID)));
        setIconSize(QSize(iconSize, iconSize));
        setToolTip(QString::fromStdString(sibling.name()));
        setAccessibleName(toolTip());
    }
    void setCelebrating(bool on) {
        celebrating_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The button is painted first so that the dot lies over the icon.
        QToolButton::paintEvent(event);
        if (!celebrating_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // For an icon of 20 the dot is 6.4 across; it sits in the top right corner of the button,
        // not of the icon.
        const double dot = 0.32 * iconSide_;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x34, 0xC7, 0x59));
        p.drawEllipse(QRectF(width() - dot, 0, dot, dot));
    }

private:
    int iconSide_;
    bool celebrating_ = false;
};

}  // namespace

// The mascot is built from the environment_ member because the parameter has already been moved
// from, so environment_ must be declared ahead of mascot_ in the class.
QuorinSecretIcon::QuorinSecretIcon(const QIcon& icon, int size, QuorinAboutEnvironment environment, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      environment_(std::move(environment)),
      mascot_(new QuorletView(QuorletMood::idle, 0.3 * size, environment_.appearance, environment_.clock, this)) {
    // Room above and after the icon for the mascot that sits on its top-trailing corner, a
    // little out of it (0.1 of the icon across, 0.14 up).
    const QSize figure = mascot_->size();
    const int frameWidth = static_cast<int>(QuorletMotion::frame(0.3 * size)[0]);
    // The mascot's widget is larger than its frame; half the difference in width is taken as the
    // margin on each side, vertically too.
    const int pad = (figure.width() - frameWidth) / 2;
    // The casts cut off fractions: an icon of 64 gives 6 to the right and 8 above, each plus the
    // margin.
    const int right = static_cast<int>(0.1 * size) + pad;
    const int top = static_cast<int>(0.14 * size) + pad;
    iconRect_ = QRect(0, top, size, size);
    setFixedSize(size + right, size + top);
    setAccessibleName({});
    // The mascot's widget ends flush with this one. With its margin taken off, the frame reaches 6
    // past an icon of 64, and its top lies 8 above the icon.
    mascot_->move(size + right - figure.width(), 0);
    // A soft shadow keeps the white figure apart from a light icon.
    auto* shadow = new QGraphicsDropShadowEffect(mascot_);
    shadow->setColor(QColor(0, 0, 0, 77));
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 1);
    // The mascot takes ownership of the effect.
    mascot_->setGraphicsEffect(shadow);
    // Gives a first look from the initial level; showEvent dresses the mascot again once the
    // siblings are counted.
    dressMascot();
}

void QuorinSecretIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    icon_.paint(&p, iconRect_);
}

void QuorinSecretIcon::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The time is handed in rather than read inside tap, and the steady clock keeps the spacing of
    // taps unaffected by changes to the system time.
    tap(std::chrono::steady_clock::now(), event->modifiers().testFlag(Qt::AltModifier));
}

void QuorinSecretIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Counted afresh on each show, so a product installed in the meantime raises the level the
    // next time; without a locate function the count is 0.
    const auto siblings = environment_.locate ? QuorinFamily::siblings(kOwnFamilyID, environment_.locate)
                                              : std::vector<QuorinFamilySibling>{};
    level_ = QuorinFamily::level(static_cast<int>(siblings.size()));
    dressMascot();
}

void QuorinSecretIcon::tap(std::chrono::steady_clock::time_point at, bool optionHeld) {
    // Taps that do not complete the sequence end here with no visible effect.
    if (!taps_.tap(at)) return;
    // With Alt held and a handler set, the handler replaces the greeting; without a handler the
    // greeting runs as usual.
    if (optionHeld && onOptionSecret_) return onOptionSecret_();
    setCelebrating(true);
    // Every greeting ends 4 s after it began; a later one does not push an earlier end back.
    QTimer::singleShot(QuorinFamily::greetingDuration, this, [this] { setCelebrating(false); });
}

void QuorinSecretIcon::setCelebrating(bool celebrating) {
    // Repeated calls with the same state stop here, so celebratingChanged is sent only on a real
    // change and the family buttons are not set off twice.
    if (celebrating == celebrating_) return;
    celebrating_ = celebrating;
    dressMascot();
    emit celebratingChanged(celebrating);
}

void QuorinSecretIcon::dressMascot() {
    const auto dress = QuorinFamily::dress(level_);
    // A greeting shows the mascot even when the preference hides it. The null test comes before
    // the dereference, and without defaults the mascot is shown.
    const bool visible = celebrating_ || !environment_.defaults ||
                         QuorinQuorletPreference::isVisible(*environment_.defaults, true);
    // Only the mood gives way to the greeting; glow and hat follow the level in both states.
    mascot_->setMood(celebrating_ ? QuorletMood::happy : dress.mood);
    mascot_->setGlow(dress.glow);
    mascot_->setHat(dress.hat);
    mascot_->setVisible(visible);
}

QuorinAboutView::QuorinAboutView(QuorinAboutInfo info, QuorinLanguage language, std::function<void()> onCheckForUpdates,
                                 bool canCheckForUpdates, std::vector<QWidget*> updatesExtra,
                                 QuorinAboutEnvironment environment, QWidget* parent)
    : QWidget(parent) {
    auto& appearance = environment.appearance;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);

    // Identity.
    auto* identity = new QuorinSection(std::nullopt, std::nullopt, appearance);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 4, 0, 4);
    headerRow->setSpacing(14);
    QIcon appIcon = QApplication::windowIcon();
    // Tried in order: the application's window icon, the theme's icon for this application, then a
    // general utilities icon.
    if (appIcon.isNull()) appIcon = QIcon::fromTheme(QStringLiteral("velloq"), QIcon::fromTheme(QStringLiteral("applications-utilities")));
    // The environment is copied, not moved, since locate and open are still needed further down.
    icon_ = new QuorinSecretIcon(appIcon, 64, environment);
    headerRow->addWidget(icon_, 0, Qt::AlignVCenter);
    // This layout belongs to no widget yet; the labels and buttons put into it get header as their
    // parent when addLayout nests it in headerRow.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new KitLabel(QString::fromStdString(info.appName), SettingsDesignTokens::font(22, FontWeight::semibold),
                              SettingsDesignRules::Palette::primaryText, appearance);
    name->setHeading(true);
    texts->addWidget(name);
    texts->addWidget(new KitLabel(QString::fromStdString(info.tagline), SettingsDesignTokens::font(13),
                                  SettingsDesignRules::Palette::secondaryText, appearance));
    auto* version = new KitLabel(QString::fromStdString(info.versionLine(language)),
                                 SettingsDesignTokens::font(QuorinTheme::Font::rowDetail),
                                 SettingsDesignRules::Palette::tertiaryText, appearance);
    // Lets the user select and copy the version text.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(version);
    auto* familyRow = new QHBoxLayout;
    familyRow->setContentsMargins(0, 4, 0, 0);
    familyRow->setSpacing(6);
    const auto siblings = environment.locate ? QuorinFamily::siblings(kOwnFamilyID, environment.locate)
                                             : std::vector<QuorinFamilySibling>{};
    for (const auto& sibling : siblings) {
        auto* button = new FamilyProductButton(sibling, 20);
        // The closure holds its own copies of the function and the path, because both sources are
        // gone once the constructor returns.
        connect(button, &QAbstractButton::clicked, this,
                [open = environment.open, url = sibling.url] { if (open) open(core::URL::fileURL(url)); });
        familyRow->addWidget(button);
        // Only FamilyProductButton objects go into this list; the static_cast in the greeting
        // handler below depends on it.
        family_.push_back(button);
    }
    connect(icon_, &QuorinSecretIcon::celebratingChanged, this, [this](bool on) {
        for (std::size_t i = 0; i < family_.size(); ++i) {
            // One after another from the leading end.
            QTimer::singleShot(QuorinFamily::greetingStagger * static_cast<int>(i), family_[i],
                               [button = family_[i], on] { static_cast<FamilyProductButton*>(button)->setCelebrating(on); });
        }
    });
    familyRow->addStretch(1);
    texts->addLayout(familyRow);
    headerRow->addLayout(texts, 1);
    identity->addRow(header);
    // Without a callback there is neither button nor row, which is why setCanCheckForUpdates tests
    // check_ first.
    if (onCheckForUpdates) {
        check_ = new QuorinButton(QString::fromStdString(QuorinKitStrings::text(QuorinKitText::checkForUpdatesButton, language)),
                                  QuorinButton::ControlSize::small, appearance);
        check_->setEnabled(canCheckForUpdates);
        // The callback is moved away here, so it must not be tested or called after this point.
        connect(check_, &QAbstractButton::clicked, this, std::move(onCheckForUpdates));
        identity->addRow(new QuorinRowWithControl(QuorinKitStrings::text(QuorinKitText::updates, language),
                                                  QuorinKitStrings::text(QuorinKitText::updatesDetail, language), check_,
                                                  appearance));
    }
    // The caller's extra rows are added even when there is no update check, and come after its row
    // when there is one.
    for (auto* row : updatesExtra) identity->addRow(row);
    page->addWidget(identity);

    // Links.
    auto* links = new QuorinSection(QuorinKitStrings::text(QuorinKitText::linksHeader, language), std::nullopt, appearance);
    for (const auto& link : info.links(language)) {
        auto* row = new AboutLinkRow(link, appearance);
        // The function and address are copied for the same reason as with the family buttons; an
        // empty function makes the click do nothing.
        connect(row, &QAbstractButton::clicked, this, [open = environment.open, url = link.url] { if (open) open(url); });
        links->addRow(row);
    }
    page->addWidget(links);

    // Attribution.
    for (const auto& line : {info.creditLine(language), QuorinAboutInfo::signatureLine(language)}) {
        auto* label = new KitLabel(QString::fromStdString(line), SettingsDesignTokens::font(11),
                                   SettingsDesignRules::Palette::tertiaryText, appearance);
        label->setAlignment(Qt::AlignHCenter);
        // A long line wraps instead of forcing the page wider.
        label->setWordWrap(true);
        page->addWidget(label);
    }
}

void QuorinAboutView::setCanCheckForUpdates(bool can) {
    if (check_) check_->setEnabled(can);
}

}  // namespace app
