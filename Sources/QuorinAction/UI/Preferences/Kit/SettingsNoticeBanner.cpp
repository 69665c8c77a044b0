/*
 * Lays out, paints and animates a floating banner that is either a plain notice or a confirmation.
 * The constructor creates the close button or the Cancel and confirm pair, and later code tells
 * the two kinds apart by isConfirmation or by whether close_ is null. One geometry calculation
 * feeds the height, the button positions and the painting, so these agree as long as they share
 * its paddings. While the banner is shown, an application-wide event filter turns Escape into the
 * dismissed signal. Entering and leaving share one transition pointer, and each stops the other's
 * animation before going on.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsNoticeBanner.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <algorithm>
#include <cmath>

#include "Core/System/Localization.hpp"
#include "QuorinAction/QuorinKit/QuorinMotion.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/LayeredGlass.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/WrappedText.hpp"
#include "QuorinAction/UI/Preferences/Model/NoticeBannerTitle.hpp"

namespace app {

namespace {

// Room around the card for its shadow (black at 14 %, blur 12, 6 down).
constexpr double kBannerShadowSide = 8;
// Less room above than below, because the shadow is shifted down. The card starts at this top
// value, and heightForWidth adds the bottom one under it.
constexpr double kBannerShadowTop = 4;
constexpr double kBannerShadowBottom = 14;
constexpr double kBannerRadius = 10;
constexpr double kBannerSymbolSide = 15;

QFont bannerTitleFont() { return SettingsDesignTokens::font(13, FontWeight::semibold); }

// The plain notice's close button: the xmark at 11 pixels in a 20 × 20 frame that takes hits as
// a whole.
class BannerCloseButton final : public QAbstractButton {
  public:
    BannerCloseButton(DesktopAppearance& appearance, QWidget* parent)
        : QAbstractButton(parent), appearance_(appearance) {
        setFixedSize(20, 20);
        setFocusPolicy(Qt::StrongFocus);
        const QString dismiss = QString::fromStdString(core::L("Dismiss"));
        setToolTip(dismiss);
        setAccessibleName(dismiss);
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const SettingsDesignTokens tokens(appearance_);
        QColor color = tokens.color(SettingsDesignRules::Palette::secondaryText);
        // Dims the glyph while the button is held down. QAbstractButton paints nothing itself, so
        // the pressed look and the focus ring both have to be drawn here.
        if (isDown()) color.setAlphaF(color.alphaF() * 0.6f);
        paintGlyph(painter, QRectF(6, 6, 8, 8), KitGlyph::xmark, color, 1.8);
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
            tokens.paintFocusRing(painter, ring);
        }
    }

  private:
    DesktopAppearance& appearance_;
};

}  // namespace

// The title is computed from content_, not from the parameter, which has been moved from by then.
// This relies on content_ being declared before displayTitle_, since members are initialised in
// order of declaration.
SettingsNoticeBanner::SettingsNoticeBanner(Content content, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      appearance_(appearance),
      displayTitle_(QString::fromStdString(
          NoticeBannerTitle::displayTitle(content_.title, content_.isConfirmation, content_.confirmTitle))) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    const double maxCard = content_.isConfirmation ? confirmationMaxWidth : noticeMaxWidth;
    // The limit covers the card and the shadow room on both sides: 560 + 16 = 576 for a notice,
    // 280 + 16 = 296 for a confirmation.
    setMaximumWidth(static_cast<int>(maxCard + 2 * kBannerShadowSide));
    setAccessibleName(displayTitle_);
    // A confirmation never draws its message, so the message is kept out of the accessible
    // description as well.
    if (!content_.isConfirmation) setAccessibleDescription(QString::fromStdString(content_.message));
    if (content_.isConfirmation) {
        cancel_ = new QuorinButton(QString::fromStdString(core::L("Cancel")),
                                   QuorinButton::ControlSize::small, appearance_, this);
        confirm_ =
            new QuorinButton(QString::fromStdString(NoticeBannerTitle::confirmLabel(content_.confirmTitle)),
                             QuorinButton::ControlSize::small, appearance_, this);
        confirm_->setProminent(true);
        confirm_->setTint(SettingsDesignRules::Palette::glassButtonRed);
        // Cancel raises the same signal as the close button and Escape, so the owner handles all
        // three as one case.
        connect(cancel_, &QAbstractButton::clicked, this, &SettingsNoticeBanner::dismissed);
        connect(confirm_, &QAbstractButton::clicked, this, &SettingsNoticeBanner::confirmed);
    } else {
        close_ = new BannerCloseButton(appearance_, this);
        // The member is a plain QWidget pointer because the button's class is local to this source
        // file. The cast back to reach clicked is valid since the object was created just above.
        connect(static_cast<QAbstractButton*>(close_), &QAbstractButton::clicked, this,
                &SettingsNoticeBanner::dismissed);
    }
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

// By the time QWidget's destructor runs, the hideEvent override of this class is out of reach. A
// banner destroyed while shown therefore has to take its filter off here.
SettingsNoticeBanner::~SettingsNoticeBanner() {
    if (filtering_) qApp->removeEventFilter(this);
}

// The 4 between Cancel and confirm is the same gap that resizeEvent leaves; change both together,
// or the text will be given the wrong width.
double SettingsNoticeBanner::buttonsWidth() const {
    if (close_) return close_->width();
    return cancel_->sizeHint().width() + 4 + confirm_->sizeHint().width();
}

// An empty list means no message block at all: callers then leave out the gap of 2 as well as the
// text height.
QStringList SettingsNoticeBanner::messageLines(double width) const {
    if (content_.isConfirmation || content_.message.empty()) return {};
    return WrappedText::lines(QString::fromStdString(content_.message), SettingsDesignTokens::calloutFont(),
                              width, 0);
}

// Works out card, symbol and text for a widget width. For a notice at 576 the card is 560 wide and
// starts at 8; the text begins 14 + 15 + 10 = 39 into it and gets 560 - 39 - 8 - 20 - 14 = 479,
// the 20 being the close button. The lower bounds of 80 and 20 keep both widths positive when the
// widget is very narrow.
SettingsNoticeBanner::Geometry SettingsNoticeBanner::geometryFor(double width) const {
    const bool confirmation = content_.isConfirmation;
    const double maxCard = confirmation ? confirmationMaxWidth : noticeMaxWidth;
    const double cardWidth = std::clamp(width - 2 * kBannerShadowSide, 80.0, maxCard);
    const double paddingV = confirmation ? 10 : 12;
    Geometry geometry;
    geometry.buttonsWidth = buttonsWidth();
    const double textLeft = 14 + kBannerSymbolSide + 10;
    const double textWidth = std::max(20.0, cardWidth - textLeft - 8 - geometry.buttonsWidth - 14);
    const double titleHeight = std::ceil(QFontMetricsF(bannerTitleFont()).lineSpacing());
    const QStringList message = messageLines(textWidth);
    double textHeight = titleHeight;
    if (!message.isEmpty())
        textHeight += 2 + WrappedText::height(message, SettingsDesignTokens::calloutFont());
    const double buttonsHeight = close_ ? close_->height() : cancel_->sizeHint().height();
    // The tallest of text, buttons and symbol decides the height. The extra 1 for a notice makes
    // up for its symbol being placed a pixel lower.
    const double contentHeight =
        std::max({textHeight, buttonsHeight, kBannerSymbolSide + (confirmation ? 0 : 1)});
    const double cardHeight = contentHeight + 2 * paddingV;
    geometry.card = QRectF((width - cardWidth) / 2, kBannerShadowTop, cardWidth, cardHeight);
    const double top = geometry.card.top() + paddingV;
    // A confirmation centres its children; a plain notice aligns them at the top, the symbol a
    // pixel lower to line up with the title.
    const auto centred = [&](double height) {
        // With a content height of 24, a symbol of 15 in a confirmation starts 4.5 below the
        // padding; in a notice it starts right at the padding, before its one-pixel shift.
        return confirmation ? top + (contentHeight - height) / 2 : top;
    };
    geometry.symbol = QRectF(geometry.card.left() + 14, centred(kBannerSymbolSide) + (confirmation ? 0 : 1),
                             kBannerSymbolSide, kBannerSymbolSide);
    geometry.text = QRectF(geometry.card.left() + textLeft, centred(textHeight), textWidth, textHeight);
    return geometry;
}

QRectF SettingsNoticeBanner::cardRect() const { return geometryFor(width()).card; }

// Rounds up so that a fractional height does not cut into the shadow room. A notice whose text is
// lower than its 20-pixel button has a card of 20 + 2 * 12 = 44 and needs 4 + 44 + 14 = 62.
int SettingsNoticeBanner::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(geometryFor(width).card.bottom() + kBannerShadowBottom));
}

QSize SettingsNoticeBanner::sizeHint() const {
    const double maxCard = content_.isConfirmation ? confirmationMaxWidth : noticeMaxWidth;
    const int width = static_cast<int>(maxCard + 2 * kBannerShadowSide);
    return {width, heightForWidth(width)};
}

// Places the buttons by hand, as the banner has no layout. The insets of 14 and of 10 or 12 repeat
// those in geometryFor and must change with them.
void SettingsNoticeBanner::resizeEvent(QResizeEvent*) {
    const Geometry geometry = geometryFor(width());
    const double right = geometry.card.right() - 14;
    const double top = geometry.card.top() + (content_.isConfirmation ? 10 : 12);
    const double contentHeight = geometry.card.height() - 2 * (content_.isConfirmation ? 10 : 12);
    if (close_) {
        close_->move(static_cast<int>(right - close_->width()), static_cast<int>(top));
        // A notice has no Cancel or confirm button, so the code below would dereference null
        // pointers.
        return;
    }
    const QSize confirmSize = confirm_->sizeHint();
    const QSize cancelSize = cancel_->sizeHint();
    const int y = static_cast<int>(top + (contentHeight - confirmSize.height()) / 2);
    // Works from the right edge inwards. Confirm has to be placed first, because Cancel is
    // measured from its x after rounding to whole pixels, which keeps the gap at exactly 4.
    confirm_->setGeometry(static_cast<int>(right - confirmSize.width()), y, confirmSize.width(),
                          confirmSize.height());
    cancel_->setGeometry(confirm_->x() - 4 - cancelSize.width(), y, cancelSize.width(), cancelSize.height());
}

void SettingsNoticeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsDesignTokens tokens(appearance_);
    const Geometry geometry = geometryFor(width());
    paintSoftShadow(painter, geometry.card, kBannerRadius, QColor(0, 0, 0, 36), 12, QPointF(0, 6));
    // The card of the kit's glass, opaque where transparency is reduced; its faint rim is the
    // 1-pixel outline of the primary colour.
    const LayeredGlass::Look look{appearance_.effectiveScheme(), appearance_.reduceTransparency(),
                                  appearance_.windowColor(), appearance_.textColor()};
    // Half a pixel inwards, so that a one-pixel outline centred on this rectangle stays within the
    // card's edge.
    const QRectF card = geometry.card.adjusted(0.5, 0.5, -0.5, -0.5);
    LayeredGlass::paintBackground(painter, card, kBannerRadius, look);
    LayeredGlass::paintBorder(painter, card, kBannerRadius, look);

    // The symbol follows the style, while the layout and buttons follow isConfirmation. The two
    // are separate inputs: a confirmation given the info style keeps this info symbol and the
    // accent colour.
    const char* symbol = "info.circle.fill";
    QColor symbolColor = tokens.accent();
    if (content_.style == Style::error) {
        symbol = "exclamationmark.triangle.fill";
        symbolColor = tokens.color(SettingsDesignRules::Palette::warningOrange);
    } else if (content_.style == Style::destructiveConfirmation) {
        symbol = "trash.circle.fill";
        symbolColor = tokens.color(SettingsDesignRules::Palette::glassButtonRed);
    }
    paintTintedSymbol(painter, geometry.symbol, symbol, symbolColor);

    painter.setPen(tokens.color(SettingsDesignRules::Palette::primaryText));
    painter.setFont(bannerTitleFont());
    const QFontMetricsF titleMetrics(bannerTitleFont());
    const double titleHeight = std::ceil(titleMetrics.lineSpacing());
    // A title too long for the text column ends in an ellipsis and never wraps, because
    // geometryFor reserves exactly one line for it.
    painter.drawText(QRectF(geometry.text.left(), geometry.text.top(), geometry.text.width(), titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleMetrics.elidedText(displayTitle_, Qt::ElideRight, geometry.text.width()));
    // Wraps at the same width and in the same font as geometryFor did, so the number of lines
    // matches the height reserved for them.
    const QStringList message = messageLines(geometry.text.width());
    if (!message.isEmpty()) {
        painter.setPen(tokens.color(SettingsDesignRules::Palette::secondaryText));
        WrappedText::paint(painter, message, SettingsDesignTokens::calloutFont(), geometry.text.left(),
                           geometry.text.top() + titleHeight + 2, geometry.text.width(), Qt::AlignLeft);
    }
}

namespace {

constexpr int kBannerTransitionMs = 200;

// Moves `banner` between `from` and `to` while fading its opacity between the two given.
QAbstractAnimation* bannerTransition(QWidget* banner, QPoint from, QPoint to, double fromOpacity,
                                     double toOpacity) {
    // An effect left by an interrupted transition is reused, since a widget holds just one and
    // setting another would delete it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(banner->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(banner);
        banner->setGraphicsEffect(effect);
    }
    // The banner owns the group and the group owns both animations, so destroying the banner
    // during a slide takes them along.
    auto* group = new QParallelAnimationGroup(banner);
    auto* move = new QPropertyAnimation(banner, "pos", group);
    move->setStartValue(from);
    move->setEndValue(to);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(fromOpacity);
    fade->setEndValue(toOpacity);
    for (auto* animation : {move, fade}) {
        animation->setDuration(kBannerTransitionMs);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
    }
    return group;
}

}  // namespace

void SettingsNoticeBanner::enter() {
    // Stopping an animation before its end does not emit finished, so an interrupted leave neither
    // hides the banner nor runs its callback.
    if (transition_) transition_->stop();
    show();
    if (QuorinMotion::reduceMotion()) return;
    const QPoint place = pos();
    // Subtracting y plus the height puts the bottom edge on the parent's top edge: at y 12 and
    // height 62 the slide starts at 12 - 74 = -62.
    transition_ = bannerTransition(this, place - QPoint(0, y() + height()), place, 0, 1);
    connect(transition_, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    // The animation deletes itself once stopped. transition_ is a QPointer and turns null at that
    // moment, which is why a plain null check suffices before the next stop.
    transition_->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsNoticeBanner::leave(std::function<void()> done) {
    if (transition_) transition_->stop();
    // Hides before removing the effect, as a banner still visible without it would flash at full
    // opacity. The callback comes last and may be empty; calling an empty std::function would
    // throw.
    const auto finish = [this, done = std::move(done)] {
        hide();
        setGraphicsEffect(nullptr);
        if (done) done();
    };
    // With reduced motion, or when the banner is not visible, the callback runs before leave
    // returns; otherwise it runs when the animation ends.
    if (QuorinMotion::reduceMotion() || !isVisible()) {
        finish();
        return;
    }
    const QPoint place = pos();
    transition_ = bannerTransition(this, place, place - QPoint(0, y() + height()), 1, 0);
    // Moves the banner back while it is still fully faded out, so the jump is not seen and a later
    // enter starts from the same place.
    connect(transition_, &QAbstractAnimation::finished, this, [this, place, finish] {
        move(place);
        finish();
    });
    transition_->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsNoticeBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag records whether the filter is installed, so repeated show events do not install it
    // again and hiding removes it just once.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

void SettingsNoticeBanner::hideEvent(QHideEvent* event) {
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    QWidget::hideEvent(event);
}

bool SettingsNoticeBanner::eventFilter(QObject* watched, QEvent* event) {
    // Escape is the banner's while it shows, wherever the focus is in its window.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    // The cast is valid only after the type check above; both of those event types are delivered
    // as QKeyEvent. Escape with a modifier such as Shift is left alone.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    // Qt sends a key press to the native window object before the focused widget. Accepting
    // widgets only skips that first delivery, and comparing windows leaves Escape in other windows
    // alone.
    const auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != window() || !isVisible()) return false;
    // Accepting the override asks Qt to deliver Escape as a normal key press instead of triggering
    // a shortcut. The dismissal then happens on that key press, not here.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return false;
    }
    emit dismissed();
    // Consumes the key, so the focused widget or an enclosing dialog does not react to the same
    // Escape.
    return true;
}

}  // namespace app
