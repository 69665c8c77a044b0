/*
 * Builds the three onboarding pages once and then shows them one at a time under a shared header
 * and footer. The buttons call the flow; the flow publishes its step, and `stepChanged` brings the
 * dots, the buttons and the pages into line with it. Pages are positioned by hand in
 * `layoutPages`, driven by a progress value from 0 (the new page still outside) to 1 (in place).
 * The permission row follows the permission manager, and the last page follows selections in its
 * sample text.
 */
#include "QuorinAction/UI/FirstRun/Views/OnboardingView.hpp"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"
#include "QuorinAction/QuorinKit/QuorinMotion.hpp"
#include "QuorinAction/QuorinKit/QuorinTheme.hpp"
#include "QuorinAction/UI/Design/KitTokens.hpp"
#include "QuorinAction/UI/Design/OnboardingKit.hpp"
#include "QuorinAction/UI/Design/SpringAnimation.hpp"
#include "QuorinAction/UI/FirstRun/Views/FirstRunLabel.hpp"
#include "QuorinAction/UI/FirstRun/Views/SandboxTextView.hpp"

namespace app {

namespace {

QColor token(const KitColor& color, double opacity = 1) {
    QColor c = KitTokens::color(color);
    c.setAlphaF(float(opacity));
    return c;
}


// The language is read when this is called, so Skip and Back keep the language in which the view
// was built.
QString kitText(QuorinKitText key) {
    return QString::fromStdString(QuorinKitStrings::text(key, QuorinLanguages::current()));
}

QLabel* label(const QString& text, const FontToken& font, const KitColor& colour, QWidget* parent, bool wraps = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(KitTokens::font(font));
    // `name()` writes the colour as #rrggbb without its opacity, so a label's text is painted
    // opaque.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(KitTokens::color(colour).name()));
    l->setWordWrap(wraps);
    return l;
}

/// A title and its subtitle, which wraps and is never cut.
QWidget* titleBlock(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* heading = label(title, QuorinTheme::Font::title, QuorinTheme::textPrimary, block);
    heading->setAccessibleName(title);
    layout->addWidget(heading);
    layout->addWidget(label(subtitle, QuorinTheme::Font::instruction, QuorinTheme::textSecondary, block, true));
    return block;
}

/// A plain widget on a rounded fill, with an optional border.
class RoundedBox : public QWidget {
public:
    // There is no border until `setBorder` gives one, as `borderWidth_` starts at 0.
    RoundedBox(double radius, QColor fill, QWidget* parent) : QWidget(parent), radius_(radius), fill_(std::move(fill)) {}
    void setBorder(QColor colour, double width) {
        border_ = std::move(colour);
        borderWidth_ = width;
        // Repaints at once, as the border can change while the box is on screen, which
        // `selectionDetected` does.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, fill_);
        if (borderWidth_ > 0) {
            // Stroked inside the edge.
            const double inset = borderWidth_ / 2;
            // The radius shrinks by the same inset, so the outer edge of the stroke follows the
            // fill's corner: with radius 10 and width 1.5 the path lies 0.75 inside with radius
            // 9.25.
            QPainterPath edge;
            edge.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_ - inset, radius_ - inset);
            painter.strokePath(edge, QPen(border_, borderWidth_));
        }
    }

private:
    double radius_;
    QColor fill_;
    QColor border_;
    double borderWidth_ = 0;
};

/// A symbol at a pixel size in one colour.
QLabel* symbol(std::string_view name, int size, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(firstRunSymbol(name, size, colour));
    l->setFixedSize(size, size);
    l->setStyleSheet(QStringLiteral("background: transparent"));
    return l;
}

/// One pill of the mock bar: a symbol and a label on a rounded fill.
QWidget* mockPill(std::string_view icon, const QColor& iconColour, const QString& text, const FontToken& font,
                  const QColor& fill, double hPadding, QWidget* parent) {
    // Padding is cut to whole pixels, so a fractional `hPadding` loses its fraction.
    auto* pill = new RoundedBox(6, fill, parent);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(int(hPadding), 4, int(hPadding), 4);
    row->setSpacing(4);
    row->addWidget(symbol(icon, 12, iconColour, pill));
    row->addWidget(label(text, font, QuorinTheme::textPrimary, pill));
    return pill;
}

}  // namespace

// The order matters here. The pages come before the subscriptions, as the permission handler uses
// `permissionRow_`, which `makePermissionPage` sets. The header, the footer and the spring come
// before the closing `stepChanged`, which uses them all.
OnboardingView::OnboardingView(std::unique_ptr<OnboardingFlow> flow, Services services, QWidget* parent)
    : QWidget(parent), flow_(std::move(flow)), s_(std::move(services)), lease_(s_.permissions) {
    setObjectName(QStringLiteral("OnboardingView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 16);
    // One dot for each page; the raw value of the step serves as the index of the current dot.
    dots_ = new QuorinStepDots(3, OnboardingSteps::toRaw(flow_->step()), this);
    header->addWidget(dots_);
    header->addStretch(1);
    skip_ = new QPushButton(kitText(QuorinKitText::skip), this);
    skip_->setFlat(true);
    skip_->setCursor(Qt::PointingHandCursor);
    skip_->setFont(KitTokens::font(QuorinTheme::Font::button));
    skip_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 2px 4px }"
                                        "QPushButton:focus { color: %2 }")
                             .arg(token(QuorinTheme::textSecondary).name(), token(QuorinTheme::textPrimary).name()));
    // Skip ends the walk at once, without animation.
    connect(skip_, &QPushButton::clicked, this, [this] { flow_->skip(); });
    header->addWidget(skip_);
    column->addLayout(header);

    pageArea_ = new QWidget(this);
    pageArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The pages have no layout in this area, so its resizes are caught in `eventFilter` to fit
    // them again.
    pageArea_->installEventFilter(this);
    column->addWidget(pageArea_, 1);
    // Kept in the order of the raw values of `OnboardingStep`, since `page` uses those as indexes.
    pages_ = {makeWelcomePage(), makePermissionPage(), makeDonePage()};

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 16, 0, 0);
    back_ = new QuorinPillButton(kitText(QuorinKitText::back), false, [this] { animate(&OnboardingFlow::goBack); }, this);
    footer->addWidget(back_);
    footer->addStretch(1);
    // Made without a title: `stepChanged` sets it for each page, as it differs on the last one.
    primary_ = new QuorinPillButton(QString(), true, [this] { animate(&OnboardingFlow::advance); }, this);
    footer->addWidget(primary_);
    column->addLayout(footer);

    push_ = new SpringAnimation(1, this);
    // Each value of the spring is a progress for `layoutPages`, which moves both pages of a push.
    connect(push_, &SpringAnimation::valueChanged, this, [this](double value) { layoutPages(value); });

    subscriptions_.push_back(flow_->stepPublisher().subscribe([this](OnboardingStep step) { stepChanged(step); }));
    // Keeps the row on the permission page right while the view exists, whichever page is showing.
    subscriptions_.push_back(s_.permissions->isAccessibilityGrantedPublisher().subscribe(
        [this](bool granted) { permissionRow_->setGranted(granted); }));
    // Brings the first page, the dots and the buttons into their starting state and hides the
    // other pages.
    stepChanged(flow_->step());
}

OnboardingView::~OnboardingView() = default;

// `at` throws for a step without a page, instead of reading past the end.
QWidget* OnboardingView::page(OnboardingStep step) const { return pages_.at(std::size_t(OnboardingSteps::toRaw(step))); }

// Everything in the demo is a still picture made of labels; nothing on this page reacts to a
// click.
QWidget* OnboardingView::makeWelcomePage() {
    auto* page = new QWidget(pageArea_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(titleBlock(firstRunText("Welcome to Velloq"),
                                 firstRunText("Turn selected text in any app into instant contextual actions."), page));

    auto* demo = new RoundedBox(16, token(QuorinTheme::surface), page);
    auto* demoColumn = new QVBoxLayout(demo);
    demoColumn->setContentsMargins(16, 16, 16, 16);
    demoColumn->setSpacing(14);
    // The mock bar is a picture: assistive technology skips it.
    auto* bar = new RoundedBox(10, token(QuorinTheme::surfaceRaised), demo);
    bar->setAccessibleName(QString());
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(6, 6, 6, 6);
    barRow->setSpacing(6);
    // The result of the sum highlighted in the sentence below, 1250 + 340 = 1590; change the two
    // together.
    barRow->addWidget(mockPill("equal.circle.fill", token(QuorinTheme::accent), QStringLiteral("1,590"), {12, FontWeight::bold},
                               token(QuorinTheme::accent, 0.22), 9, bar));
    // The second text of each pair is the English key, translated by `firstRunText` in the loop.
    for (const auto& [icon, text] : {std::pair{"doc.on.doc", "Copy"}, std::pair{"character.book.closed.fill", "Translate"},
                                     std::pair{"speaker.wave.2.fill", "Speak"}, std::pair{"sparkle", "AI"}}) {
        barRow->addWidget(mockPill(icon, token(QuorinTheme::textSecondary), firstRunText(text), {11.5, FontWeight::medium}, token(QuorinTheme::surface), 7, bar));
    }
    auto* barLine = new QHBoxLayout;
    barLine->addWidget(bar);
    barLine->addStretch(1);
    demoColumn->addLayout(barLine);

    const auto secondary = token(QuorinTheme::textSecondary).name();
    auto* sentence = new QLabel(demo);
    sentence->setTextFormat(Qt::RichText);
    QFont sentenceFont = sentence->font();
    sentenceFont.setPixelSize(14);
    sentence->setFont(sentenceFont);
    // All four values go in with a single `arg` call, so a percent sign in a translation is not
    // taken for a placeholder. The translations are escaped because the label reads its text as
    // HTML. The middle span imitates a text selection.
    sentence->setText(QStringLiteral("<span style=\"color:%1\">%2</span>"
                                     "<span style=\"color:%3; font-weight:600; background-color:rgba(52,153,255,115)\">"
                                     "&nbsp;1250 + 340&nbsp;</span><span style=\"color:%1\">%4</span>")
                          .arg(secondary, firstRunText("Total estimate: ").toHtmlEscaped(), token(QuorinTheme::textPrimary).name(),
                               firstRunText(" USD for redesign").toHtmlEscaped()));
    sentence->setStyleSheet(QStringLiteral("background: transparent"));
    demoColumn->addWidget(sentence);
    column->addWidget(demo);
    column->addWidget(label(firstRunText("Calculates math, translates languages, speaks text & runs extensions."),
                            QuorinTheme::Font::rowDetail, QuorinTheme::textDetail, page, true));
    column->addStretch(1);
    return page;
}

// Sets `permissionRow_` and `requestAnswer_`, which the permission subscription and `grant` rely
// on later. The page is built even when the permission cannot be granted; it then explains why
// instead of offering the button.
QWidget* OnboardingView::makePermissionPage() {
    auto* page = new QWidget(pageArea_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(titleBlock(firstRunText("Accessibility Access"),
                                 firstRunText("So Velloq can see what you've selected — text stays local by default unless you "
                                    "invoke cloud AI or browser actions."),
                                 page));
    // Takes the state as it is now; later changes arrive through the subscription made in the
    // constructor.
    permissionRow_ = new QuorinPermissionRow(firstRunText("Accessibility"), firstRunText("Required to read the selected text."),
                                             s_.permissions->isAccessibilityGranted(), QuorinLanguages::current(),
                                             [this] { grant(); }, page);
    auto* rowBlock = new QVBoxLayout;
    rowBlock->setSpacing(6);
    rowBlock->addWidget(permissionRow_);
    // What the request did and what is left (applications open before may need a restart), or
    // why this session cannot grant it.
    requestAnswer_ = label(QString::fromStdString(s_.ungrantableReason), QuorinTheme::Font::rowDetail,
                           QuorinTheme::textSecondary, page, true);
    // A reason and the grant button exclude each other: with a reason the text shows and no grant
    // is offered, without one the label stays hidden until `grant` has an answer to put in it.
    requestAnswer_->setVisible(!s_.ungrantableReason.empty());
    permissionRow_->setGrantOffered(s_.ungrantableReason.empty());
    rowBlock->addWidget(requestAnswer_);
    column->addLayout(rowBlock);

    auto* privacy = new RoundedBox(16, token(QuorinTheme::surface), page);
    auto* privacyRow = new QHBoxLayout(privacy);
    privacyRow->setContentsMargins(14, 14, 14, 14);
    privacyRow->setSpacing(12);
    privacyRow->addWidget(symbol("lock.shield.fill", 20, token(QuorinTheme::statusGranted), privacy), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(firstRunText("100% Private & On-Device"), QuorinTheme::Font::rowTitle, QuorinTheme::textPrimary, privacy));
    texts->addWidget(label(firstRunText("Highlighted text stays on your computer by default. Velloq never collects background "
                              "data, and only transmits text when you explicitly invoke cloud AI or browser actions."),
                           QuorinTheme::Font::rowDetail, QuorinTheme::textDetail, privacy, true));
    privacyRow->addLayout(texts, 1);
    column->addWidget(privacy);
    column->addStretch(1);
    return page;
}

// Holds both the hint and the success message from the start, with only the hint visible;
// `selectionDetected` swaps them and recolours the frame.
QWidget* OnboardingView::makeDonePage() {
    auto* page = new QWidget(pageArea_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(titleBlock(firstRunText("Try It Right Now"),
                                 firstRunText("Highlight any part of the text below to see the real action bar appear."), page));
    auto* frame = new RoundedBox(10, token(QuorinTheme::surface), page);
    frame->setBorder(token(QuorinTheme::accent, 0.55), 1.5);
    frame->setFixedHeight(64);
    // Kept for `selectionDetected`, which casts it back to `RoundedBox`; it must go on pointing to
    // one.
    sampleFrame_ = frame;
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(2, 2, 2, 2);
    // The sentence is joined from two translated parts around the address, so the spaces at the
    // joints belong to the translated texts. The domain is converted with its explicit length and
    // needs no terminating zero.
    sampleText_ = new SandboxTextView(
        firstRunText("Our team sync is Friday at 2:30pm — project budget is 1250 + 340. Check ") +
            QStringLiteral("https://%1").arg(QString::fromUtf8(QuorinKitTexts::makerDomain.data(),
                                                                qsizetype(QuorinKitTexts::makerDomain.size()))) +
            firstRunText(" for details."),
        Qt::white, s_.hub, s_.bundleIdentifier, frame);
    sampleText_->setOnSelection([this] { selectionDetected(); });
    inside->addWidget(sampleText_);
    column->addWidget(frame);

    hint_ = label(QStringLiteral("\u2318  ") + firstRunText("Press Ctrl+Alt+C anytime to open Velloq manually."),
                  QuorinTheme::Font::rowDetail, QuorinTheme::textSecondary, page);
    detected_ = label(QStringLiteral("\u2714  ") + firstRunText("Velloq detected selection! The action bar is active."),
                      QuorinTheme::Font::rowTitle, QuorinTheme::statusGranted, page);
    // Hidden explicitly, or it would appear together with the hint once the page is shown.
    detected_->hide();
    column->addWidget(hint_);
    column->addWidget(detected_);
    column->addStretch(1);
    return page;
}

// Reacts to the first selection only. The success state then stays for the life of the view, even
// when the selection is cleared or the user goes back a page.
void OnboardingView::selectionDetected() {
    if (hasDetectedSelection_) return;
    hasDetectedSelection_ = true;
    static_cast<RoundedBox*>(sampleFrame_)->setBorder(token(QuorinTheme::statusGranted, 0.6), 1.5);
    hint_->hide();
    detected_->show();
}

// Shows only what the request answered. Whether the permission was granted is not read here: the
// row changes when the manager publishes it. An empty answer hides the label, along with any
// earlier text.
void OnboardingView::grant() {
    const auto answer = s_.permissions->requestAccessibilityPermission(true);
    requestAnswer_->setText(QString::fromStdString(answer));
    requestAnswer_->setVisible(!answer.empty());
}

// Runs one flow change with the push animation allowed. The flag is true only during the call, so
// the step must be published to `stepChanged` before the call returns; a step change made outside
// this method is not animated by it.
void OnboardingView::animate(void (OnboardingFlow::*change)()) {
    // An empty answer means that motion is to be reduced, and the page then changes without a
    // push.
    animateNextChange_ = QuorinMotion::respectingReduceMotion(QuorinMotion::step).has_value();
    (flow_.get()->*change)();
    animateNextChange_ = false;
}

// Runs for each published step and once from the constructor. It first updates the header and
// footer, then settles which page enters and which one leaves, and last either starts the push or
// puts the new page straight in place.
void OnboardingView::stepChanged(OnboardingStep step) {
    dots_->setCurrent(OnboardingSteps::toRaw(step));
    skip_->setVisible(flow_->canSkip());
    back_->setVisible(flow_->canGoBack());
    primary_->setText(QString::fromStdString(flow_->primaryTitle(QuorinLanguages::current())));
    primary_->setAccessibleName(primary_->text());
    primary_->update();

    QWidget* entering = page(step);
    QWidget* previous = nullptr;
    for (auto* candidate : pages_) {
        // Asks whether the page would show if the area did, so the answer also holds before the
        // window is on screen, when `isVisible` would be false for all of them.
        if (candidate != entering && candidate->isVisibleTo(pageArea_)) previous = candidate;
    }
    for (auto* candidate : pages_) {
        // At most one page leaves. When a step comes during a running push, three pages could take
        // part, so the extra one goes at once.
        if (candidate != entering && candidate != previous) candidate->hide();
    }
    entering->show();
    // `leaving_` and `pushEdge_` must be set before any call of `layoutPages`, which takes the
    // pages and their direction from them.
    leaving_ = previous;
    pushEdge_ = flow_->direction();
    if (animateNextChange_ && previous) {
        // Puts the new page outside the area first, so that it is not seen for a moment at the
        // place where it last stood.
        layoutPages(0);
        // Without a spring the value is set to 0 directly; the next call then springs from there
        // to 1.
        push_->animateTo(0, std::nullopt);
        push_->animateTo(1, QuorinMotion::respectingReduceMotion(QuorinMotion::step));
    } else {
        // Without a push there is no leaving page: it is hidden here, and the progress is set to
        // its end so that later resizes use 1.
        if (previous) previous->hide();
        leaving_ = nullptr;
        push_->animateTo(1, std::nullopt);
        layoutPages(1);
    }
    // The keyboard stays in the panel's footer, where the next press of Return goes.
    if (primary_->isVisible() && window()->isActiveWindow()) primary_->setFocus(Qt::OtherFocusReason);
}

// Places both pages for one progress value. The new page starts a full width away and the old one
// moves off by the same distance: in an area 500 wide, a trailing push at 0.25 has the new page at
// x 375 and the old one at -125; a leading push mirrors this with -375 and 125. Values above 1,
// where a spring overshoots, also count as 1, so the page does not swing past its place.
void OnboardingView::layoutPages(double progress) {
    // The spring settles within a hair of its end: the page then stands exactly in place.
    if (progress > 0.995) progress = 1;
    const QRect area(QPoint(0, 0), pageArea_->size());
    const int width = area.width();
    // Trailing: the new page comes in from the right and the old one leaves to the left.
    const int sign = pushEdge_ == OnboardingEdge::trailing ? 1 : -1;
    QWidget* entering = page(flow_->step());
    entering->setGeometry(area.translated(int(sign * width * (1 - progress)), 0));
    if (leaving_) {
        leaving_->setGeometry(area.translated(int(-sign * width * progress), 0));
        // The push is over: the old page is hidden and forgotten, so later calls, such as those
        // for a resize, move only the current page.
        if (progress >= 1) {
            leaving_->hide();
            leaving_ = nullptr;
        }
    }
}

bool OnboardingView::eventFilter(QObject* watched, QEvent* event) {
    // Uses the spring's present value, so a resize during a push keeps both pages at the same
    // progress at the new width. The event is only observed and still goes on to the area.
    if (watched == pageArea_ && event->type() == QEvent::Resize) layoutPages(push_->value());
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The lease on the permission manager is held only while the view is shown; `hideEvent` ends
    // it, so the two calls must stay paired.
    lease_.begin();
    // Fits the pages to the area as it is on showing, without depending on a resize event to do
    // it.
    layoutPages(push_->value());
}

void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Also reached when the window around the view is hidden, as Qt sends hide events to its
    // visible children too.
    lease_.end();
}

}  // namespace app
