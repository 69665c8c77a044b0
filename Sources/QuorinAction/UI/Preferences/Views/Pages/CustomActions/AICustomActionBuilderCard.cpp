/*
 * Turns a written request into a custom action, as a view over builder_, which holds the phase,
 * the request and the draft action. Controls report to the builder and do not change panels
 * themselves; the builder's change callback and the AI settings watch both run refresh(), which
 * copies the builder's state into the widgets and then lets showPanel() bring up the one panel
 * that fits the phase. The idle, generating and error panels are built once, in the constructor.
 * The review panel is built anew whenever the card enters the reviewing phase, so its widget
 * pointers are valid only for the current review.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/CustomActions/AICustomActionBuilderCard.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "Core/System/Localization.hpp"
#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptSyntaxCheck.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AISettingsWatch.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ScriptCodeEditor.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"

namespace app {

namespace {

using Builder = AICustomActionBuilder;
using Palette = SettingsDesignRules::Palette;

constexpr SettingsColor builderGreen = AdaptiveColor{KitColor::fromHex(0x30D158), KitColor::fromHex(0x34C759)};
constexpr int builderFadeMilliseconds = 180;

QString builderText(const std::string& text) { return QString::fromStdString(text); }
QString lt(const char* english) { return builderText(core::L(english)); }

/// The primary text colour at another opacity: the fills of the card's boxes and chips.
QColor primaryAt(const SettingsDesignTokens& tokens, double opacity) {
    // The alpha is replaced, not multiplied, so the result has exactly the opacity asked for even
    // if the primary text colour is itself translucent.
    QColor color = tokens.color(Palette::primaryText);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

/// A text button drawn as a link in the accent ("Edit Code ↗", "Enable in AI Settings").
class BuilderLinkButton final : public QAbstractButton {
public:
    BuilderLinkButton(const QString& text, double size, DesktopAppearance& appearance, QWidget* parent = nullptr)
        : QAbstractButton(parent), appearance_(appearance) {
        setText(text);
        // Stored as the widget's font because sizeHint() and paintEvent() both start from it,
        // which keeps the measured and the drawn text alike.
        setFont(SettingsDesignTokens::font(size, FontWeight::medium));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // The advance is cut to whole pixels before the margin is added: 61.7 gives 61 + 8 = 69.
        // The margin also leaves room for the focus ring, whose path lies 1 inside the edge.
        return {static_cast<int>(metrics.horizontalAdvance(text())) + 8, static_cast<int>(metrics.height()) + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        // Disabled wins over pressed: 0.4 applies whatever the mouse does, and 0.7 is reached only
        // while an enabled button is held down.
        painter.setOpacity(isEnabled() ? (isDown() ? 0.7 : 1.0) : 0.4);
        QFont drawn = font();
        // The underline goes on a copy of the font; setting it on the widget in a paint event
        // would ask for another layout and repaint.
        drawn.setUnderline(underMouse());
        painter.setFont(drawn);
        painter.setPen(tokens.accent());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
            tokens.paintFocusRing(painter, shape);
        }
    }

private:
    DesktopAppearance& appearance_;
};

/// One delivery choice: its symbol and label on a rounded fill, stronger when chosen.
class BuilderDeliveryChip final : public QAbstractButton {
public:
    // The symbol is held as a view, not a copy, so symbol(mode) has to return text that outlives
    // the chip.
    BuilderDeliveryChip(AIActionDeliveryMode mode, DesktopAppearance& appearance, QWidget* parent = nullptr)
        : QAbstractButton(parent), symbol_(symbol(mode)), appearance_(appearance) {
        setText(builderText(label(mode)));
        // The raw name is a string view, which need not end in a zero byte, so its length is
        // passed along.
        setObjectName(QString("Delivery:") + QString::fromLatin1(toRaw(mode).data(), static_cast<int>(toRaw(mode).size())));
        setAccessibleName(text());
        // Checkable, but in no exclusive group: choosing one chip does not uncheck the others. The
        // card's refresh() sets the check of each chip from the builder's delivery mode.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override {
        // Measured in the medium weight although an unchosen chip is drawn in the regular one, so
        // the chip keeps its width when the choice changes.
        const QFontMetricsF metrics(SettingsDesignTokens::font(11, FontWeight::medium));
        // The width is text + 10 for the icon + 5 for the gap + 9 at either side. A text 40 wide
        // gives 73, and the drawing matches: the icon spans 9 to 19, the text 24 to 64, and 9
        // remain on the right.
        return {static_cast<int>(metrics.horizontalAdvance(text()) + 10 + 5 + 18), 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, primaryAt(tokens, isChecked() ? 0.10 : 0.04));
        const QColor ink = tokens.color(isChecked() ? Palette::primaryText : Palette::secondaryText);
        const QRectF icon(9, (height() - 10) / 2.0, 10, 10);
        paintTintedSymbol(painter, icon, symbol_, ink);
        painter.setFont(SettingsDesignTokens::font(11, isChecked() ? FontWeight::medium : FontWeight::regular));
        painter.setPen(ink);
        painter.drawText(QRectF(icon.right() + 5, 0, width() - icon.right() - 5, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
        if (hasFocus()) tokens.paintFocusRing(painter, shape);
    }

private:
    std::string_view symbol_;
    DesktopAppearance& appearance_;
};

/// A short text on a capsule of the primary colour at 6 %: the kind badge.
class BuilderKindBadge final : public QWidget {
public:
    BuilderKindBadge(const QString& text, DesktopAppearance& appearance, QWidget* parent = nullptr)
        : QWidget(parent), text_(text), appearance_(appearance) {
        setAccessibleName(text);
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(SettingsDesignTokens::font(10, FontWeight::medium));
        // The half in 14.5 makes the cast round to the nearest pixel on top of a margin of 7 at
        // either side: a text 40.6 wide gives 55.1, thus 55.
        return {static_cast<int>(metrics.horizontalAdvance(text_) + 14.5), static_cast<int>(metrics.height() + 6)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        QPainterPath shape;
        const QRectF box(rect());
        // A radius of half the height turns the short sides into half circles, whatever height the
        // layout gives.
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(shape, primaryAt(tokens, 0.06));
        painter.setFont(SettingsDesignTokens::font(10, FontWeight::medium));
        painter.setPen(tokens.color(Palette::secondaryText));
        painter.drawText(box, Qt::AlignCenter, text_);
    }

private:
    QString text_;
    DesktopAppearance& appearance_;
};

/// The small spinning arc of the generating view; still under reduced motion.
class BuilderSpinner final : public QWidget {
public:
    explicit BuilderSpinner(DesktopAppearance& appearance, QWidget* parent = nullptr)
        : QWidget(parent), appearance_(appearance) {
        setFixedSize(16, 16);
        setAccessibleName(lt("Generating"));
        turn_.setStartValue(0.0);
        turn_.setEndValue(360.0);
        turn_.setDuration(900);
        // Loops without end, so the animation stops only when hideEvent() stops it.
        turn_.setLoopCount(-1);
        connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void showEvent(QShowEvent*) override {
        // Reduced motion is read when the spinner appears. A change made while it is on screen
        // takes effect the next time it is shown.
        if (!appearance_.reduceMotion()) turn_.start();
    }
    // Hiding the generating panel hides this child too, so no timer keeps running behind another
    // panel.
    void hideEvent(QHideEvent*) override { turn_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        QPen track(primaryAt(tokens, 0.12), 2);
        painter.setPen(track);
        painter.drawEllipse(box);
        QPen arc(tokens.color(Palette::secondaryText), 2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arc);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // minus sign makes the turn clockwise and 90 * 16 moves the start to twelve o'clock. At 0
        // the arc runs 100 degrees clockwise from the top; at 90 the start is -1440 + 1440 = 0, a
        // quarter turn further on. A spinner that never started stays at the first position.
        const int start = static_cast<int>(-turn_.currentValue().toDouble() * 16);
        painter.drawArc(box, start + 90 * 16, -100 * 16);
    }

private:
    DesktopAppearance& appearance_;
    QVariantAnimation turn_;
};

/// The request field: Ctrl+Return (either Return key) asks the card to generate, a plain Return
/// is a new line.
class BuilderPromptField final : public QPlainTextEdit {
public:
    BuilderPromptField(std::function<void()> generate, QWidget* parent = nullptr)
        : QPlainTextEdit(parent), generate_(std::move(generate)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // The Control bit is tested rather than the whole set of modifiers, because Enter on the
        // keypad carries a modifier of its own. Returning without the base class keeps a line
        // break out of the request.
        if (returnKey && (event->modifiers() & Qt::ControlModifier)) {
            generate_();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    std::function<void()> generate_;
};

/// Fades `widget` in from nothing, or out and then hides it; at once under reduced motion.
void fadeBuilderPart(QWidget* widget, bool in, const DesktopAppearance& appearance) {
    if (appearance.reduceMotion()) {
        // Also removes an effect left by an earlier fade, which would otherwise go on dimming the
        // widget.
        widget->setGraphicsEffect(nullptr);
        widget->setVisible(in);
        return;
    }
    // The widget takes ownership of the effect, and setting a new one deletes the old. A fade that
    // interrupts another therefore starts from its own end, 0 or 1, not from the opacity reached
    // so far.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(in ? 0 : 1);
    widget->setGraphicsEffect(effect);
    // Needed in both directions: a part that fades out has to stay visible until the end and is
    // hidden only in the finished handler.
    widget->show();
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(builderFadeMilliseconds);
    fade->setStartValue(in ? 0.0 : 1.0);
    fade->setEndValue(in ? 1.0 : 0.0);
    fade->setEasingCurve(in ? QEasingCurve::OutCubic : QEasingCurve::InOutQuad);
    // The widget is the context object, so the handler is dropped if the widget goes first. Once
    // the fade is over the effect is removed and the widget is again painted directly.
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget, in] {
        widget->setGraphicsEffect(nullptr);
        if (!in) widget->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Made without a parent, as are the labels of symbolLabel(): the widget whose layout they are
// added to becomes their owner.
KitLabel* caption(const QString& text, DesktopAppearance& appearance) {
    return new KitLabel(text, SettingsDesignTokens::font(9, FontWeight::bold), Palette::tertiaryText, appearance);
}

QLabel* symbolLabel(std::string_view symbol, int size, SettingsColor color, DesktopAppearance& appearance) {
    auto* label = new QLabel;
    label->setPixmap(PageParts::tintedSymbol(symbol, size, color, appearance));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace

QWidget* AICustomActionBuilderCard::make(PreferencesServices& services, SettingsRouter& router,
                                         DesktopAppearance& appearance) {
    // Without an AI service or the packages there is nothing to build on, so the caller gets null
    // and has to leave the card out.
    if (!services.ai || !services.packagesAndRules) return nullptr;
    auto& packages = *services.packagesAndRules;
    auto* customizations = services.customizations;
    return new AICustomActionBuilderCard(
        Builder::Ports{
            .ai = *services.ai,
            .syntaxCheck = [](std::string_view script) { return JavaScriptSyntaxCheck::check(script); },
            .customActionServices = packages.customActionServices,
            .save = packages.saveCustomAction,
            .setDeliveryPreference =
                [customizations](const std::string& id, std::optional<core::ResultDeliveryPreference> preference) {
                    // The customizations pointer may be null; the preference is then dropped and
                    // the action is saved without it. The lambda holds the bare pointer, so the
                    // object has to outlive the card.
                    if (customizations) customizations->setDeliveryPreference(preference, id);
                },
            .isTaken =
                [actions = services.actions](std::string_view id) {
                    // The actions are asked for at each check, not copied once, so an action added
                    // since the card was made counts as taken. With no source of actions no
                    // identifier is taken.
                    const auto all = actions ? actions() : core::ActionList{};
                    return std::any_of(all.begin(), all.end(), [&](const auto& action) { return action->id() == id; });
                },
        },
        services.settings, router, appearance);
}

AICustomActionBuilderCard::AICustomActionBuilderCard(AICustomActionBuilder::Ports ports, core::SettingsStore& settings,
                                                     SettingsRouter& router, DesktopAppearance& appearance,
                                                     QWidget* parent)
    : QWidget(parent),
      builder_(std::move(ports)),
      router_(router),
      appearance_(appearance),
      watch_(new AISettingsWatch(settings, this)),
      layout_(new QVBoxLayout(this)),
      badgeTimer_(new QTimer(this)) {
    setObjectName("AICustomActionBuilderCard");
    setAccessibleName(lt("Create with AI"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    idle_ = makeIdle();
    generating_ = makeGenerating();
    error_ = makeError();
    // The panels start hidden; the refresh() at the end of the constructor shows the first one.
    for (auto* panel : {idle_, generating_, error_}) {
        panel->hide();
        layout_->addWidget(panel);
    }
    badgeTimer_->setSingleShot(true);
    badgeTimer_->setInterval(successBadgeMilliseconds);
    // Only the builder is told. Its state then reaches the badge through refresh(), which fades it
    // out.
    connect(badgeTimer_, &QTimer::timeout, this, [this] { builder_.hideSuccessBadge(); });
    connect(watch_, &AISettingsWatch::changed, this, [this] { refresh(); });
    // Set after the three panels exist, because refresh() dereferences their widgets without
    // checking. The direct call that follows brings up the initial state.
    builder_.setOnChanged([this] { refresh(); });
    refresh();
}

// The builder is a member and is destroyed after this body, so the callback is cleared first and
// cannot run refresh() on a card that is half gone.
AICustomActionBuilderCard::~AICustomActionBuilderCard() { builder_.setOnChanged(nullptr); }

// Holds the success badge above either the prompt area or the notice that AI is off. Both are
// built here, and refresh() shows one of the two by whether AI is enabled.
QWidget* AICustomActionBuilderCard::makeIdle() {
    auto* panel = new QWidget;
    panel->setObjectName("BuilderIdle");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);

    badge_ = new QWidget(panel);
    badge_->setObjectName("ActionAdded");
    auto* badgeRow = new QHBoxLayout(badge_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(5);
    badgeRow->addWidget(symbolLabel("checkmark.circle.fill", 13, builderGreen, appearance_));
    auto* added = new KitLabel(lt("Action Added"), SettingsDesignTokens::font(11.5, FontWeight::medium), builderGreen,
                               appearance_, badge_);
    badgeRow->addWidget(added);
    badgeRow->addStretch(1);
    badge_->setAccessibleName(added->text());
    badge_->hide();
    column->addWidget(badge_);

    promptArea_ = new QWidget(panel);
    auto* area = new QVBoxLayout(promptArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(10);
    auto* box = new QWidget(promptArea_);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(4);
    promptField_ = new BuilderPromptField([this] { builder_.startGeneration(); }, box);
    promptField_->setObjectName("BuilderRequest");
    promptField_->setAccessibleName(lt("Describe what to create"));
    promptField_->setPlaceholderText(lt("Describe what to create (e.g. Format JSON)"));
    // Tab leaves the field instead of typing a tab, so the buttons below can be reached from the
    // keyboard.
    promptField_->setTabChangesFocus(true);
    promptField_->setFont(SettingsDesignTokens::font(13.5));
    // From three lines to eight as the request grows, then it scrolls.
    const auto fitRequest = [this] {
        const double line = QFontMetricsF(promptField_->font()).lineSpacing();
        // The document of a plain text edit reports its height in lines, not pixels, so it can be
        // clamped to 3 and 8 directly.
        const double lines = std::clamp(promptField_->document()->size().height(), 3.0, 8.0);
        // With a line spacing of 17 and a margin of 4, three lines need 51 + 8 + 6 = 65 and are
        // raised to 72, five need 99, and eight or more stop at 150.
        promptField_->setFixedHeight(std::max(72, static_cast<int>(lines * line + 2 * promptField_->document()->documentMargin() + 6)));
    };
    fitRequest();
    // The field is fitted first, then the builder learns the text. When refresh() runs in answer,
    // the field and the builder already agree, so it leaves the text and the caret alone.
    connect(promptField_, &QPlainTextEdit::textChanged, this, [this, fitRequest] {
        fitRequest();
        builder_.setPromptInput(promptField_->toPlainText().toStdString());
    });
    boxLayout->addWidget(promptField_, 1);
    auto* clear = new SettingsControlButton("xmark.circle.fill", {}, SettingsControlButton::Look(SettingsControlShape::Form::circle),
                                            appearance_, box);
    clear->setObjectName("BuilderClear");
    clear->setAccessibleName(lt("Clear"));
    clear->setToolTip(lt("Clear"));
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // Clearing raises textChanged, which empties the builder's request too, and refresh() then
        // hides this button. The focus is moved to the field so it does not stay on a button that
        // has gone.
        promptField_->clear();
        promptField_->setFocus();
    });
    clearButton_ = clear;
    boxLayout->addWidget(clear, 0, Qt::AlignTop);
    area->addWidget(box);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    for (std::size_t index = 0; index < Builder::suggestions().size(); ++index) {
        auto* chip = new SettingsControlButton("", lt(Builder::suggestions()[index].label), {}, appearance_, promptArea_);
        chip->setObjectName(QString("Suggestion:%1").arg(index));
        // The index is captured by value, since the loop variable is gone by the time of the
        // click. The handler does not touch the field: refresh() copies the builder's request into
        // it when the two differ.
        connect(chip, &QAbstractButton::clicked, this, [this, index] { builder_.useSuggestion(index); });
        actions->addWidget(chip);
    }
    actions->addStretch(1);
    auto* generate = new SettingsControlButton("sparkle", lt("Generate"),
                                               SettingsControlButton::Look(SettingsControlShape::Form::capsule,
                                                                           SettingsColor{SystemColor::accent}),
                                               appearance_, promptArea_);
    generate->setObjectName("BuilderGenerate");
    generate->setToolTip(lt("Generate (Ctrl+Return)"));
    connect(generate, &QAbstractButton::clicked, this, [this] { builder_.startGeneration(); });
    generateButton_ = generate;
    actions->addWidget(generate);
    area->addLayout(actions);
    column->addWidget(promptArea_);

    // Ctrl+Return anywhere in the prompt area while the Generate button shows.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and the keypad's Enter are different keys to Qt, so each needs its own shortcut.
        // The shortcuts serve the area's buttons as well as the field, and they do not fire while
        // the area is hidden because AI is off.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), promptArea_);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { builder_.startGeneration(); });
    }

    aiOffNotice_ = new QWidget(panel);
    auto* notice = new QHBoxLayout(aiOffNotice_);
    notice->setContentsMargins(0, 4, 0, 4);
    notice->setSpacing(8);
    notice->addWidget(new KitLabel(lt("AI is currently disabled."), SettingsDesignTokens::font(12), Palette::secondaryText,
                                   appearance_, aiOffNotice_));
    auto* enable = new BuilderLinkButton(lt("Enable in AI Settings"), 12, appearance_, aiOffNotice_);
    enable->setObjectName("EnableAISettings");
    enable->setAccessibleName(enable->text());
    connect(enable, &QAbstractButton::clicked, this,
            [this] { router_.show(Builder::pathToAISettings(router_.path().get()), true); });
    notice->addWidget(enable);
    notice->addStretch(1);
    column->addWidget(aiOffNotice_);
    return panel;
}

// The prompt line is empty here and is filled by refresh() from the Generating phase.
QWidget* AICustomActionBuilderCard::makeGenerating() {
    auto* panel = new QWidget;
    panel->setObjectName("BuilderGenerating");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    row->addWidget(new BuilderSpinner(appearance_, panel), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitLabel(lt("Synthesizing action…"), SettingsDesignTokens::font(13, FontWeight::medium),
                                  Palette::primaryText, appearance_, panel));
    generatingPrompt_ = new KitLabel({}, SettingsDesignTokens::font(11), Palette::secondaryText, appearance_, panel);
    generatingPrompt_->setObjectName("BuilderGeneratingPrompt");
    // An explicit minimum takes the place of the label's own minimum size hint in the layout, so a
    // long request does not decide how narrow the card may become.
    generatingPrompt_->setMinimumWidth(40);
    texts->addWidget(generatingPrompt_);
    row->addLayout(texts, 1);
    auto* cancel = new SettingsControlButton("", lt("Cancel"), {}, appearance_, panel);
    // showPanel() looks this button up by its object name to give it the focus and uses the result
    // unchecked, so the two names must change together.
    cancel->setObjectName("BuilderCancel");
    connect(cancel, &QAbstractButton::clicked, this, [this] { builder_.cancelGeneration(); });
    row->addWidget(cancel, 0, Qt::AlignVCenter);
    return panel;
}

QWidget* AICustomActionBuilderCard::makeError() {
    auto* panel = new QWidget;
    panel->setObjectName("BuilderError");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(symbolLabel("exclamationmark.triangle.fill", 14, Palette::warningOrange, appearance_));
    head->addWidget(new KitLabel(lt("Unable to Generate Action"), SettingsDesignTokens::font(13, FontWeight::semibold),
                                 Palette::primaryText, appearance_, panel));
    head->addStretch(1);
    column->addLayout(head);
    // Empty until refresh() copies in the message of the Failed phase.
    errorMessage_ = PageParts::text({}, SettingsDesignTokens::font(12), Palette::secondaryText, appearance_, panel);
    errorMessage_->setObjectName("BuilderErrorMessage");
    errorMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(errorMessage_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    auto* again = new QuorinButton(lt("Try Again"), QuorinButton::ControlSize::small, appearance_, panel);
    // Found by this name in showPanel(), which does not check for null.
    again->setObjectName("BuilderTryAgain");
    connect(again, &QAbstractButton::clicked, this, [this] { builder_.startGeneration(); });
    auto* dismiss = new QuorinButton(lt("Dismiss"), QuorinButton::ControlSize::small, appearance_, panel);
    dismiss->setObjectName("BuilderDismiss");
    connect(dismiss, &QAbstractButton::clicked, this, [this] { builder_.discard(); });
    buttons->addWidget(again);
    buttons->addWidget(dismiss);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return panel;
}

// Builds the review from the builder's current synthesis. Which parts exist depends on it: the
// description, the URL template and the code section are left out when there is nothing to show.
// The values that change later, such as chip states, messages and button states, are filled in by
// refresh().
void AICustomActionBuilderCard::rebuildReview() {
    if (review_) {
        // The old panel is about to go, so shown_ must not keep pointing at it; null also makes
        // showPanel() treat the new panel as a change. Deletion is deferred because a signal from
        // one of the old panel's own controls may still be running.
        if (shown_ == review_) shown_ = nullptr;
        review_->deleteLater();
        review_->hide();
    }
    deliveryChips_.clear();
    const auto& synthesis = builder_.synthesis();
    review_ = new QWidget(this);
    review_->setObjectName("BuilderReview");
    review_->hide();
    auto* column = new QVBoxLayout(review_);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SettingsIconTile(synthesis.iconSymbol, SettingsDesignRules::iconTileColor(synthesis.iconSymbol), 32,
                                           appearance_, review_),
                      0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    titleField_ = new QLineEdit(builderText(synthesis.title), review_);
    titleField_->setObjectName("BuilderTitle");
    titleField_->setAccessibleName(lt("Action Title"));
    titleField_->setPlaceholderText(lt("Action Title"));
    titleField_->setFrame(false);
    titleField_->setFont(SettingsDesignTokens::font(14, FontWeight::semibold));
    QPalette plain = titleField_->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    titleField_->setPalette(plain);
    // Uses textEdited, which is raised by typing but not by setText(), so refresh() can write the
    // title without reporting it back to the builder.
    connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& text) { builder_.setTitle(text.toStdString()); });
    names->addWidget(titleField_);
    if (!synthesis.description.empty()) {
        auto* description = new KitLabel(builderText(synthesis.description), SettingsDesignTokens::font(11), Palette::secondaryText,
                                         appearance_, review_);
        description->setObjectName("BuilderDescription");
        names->addWidget(description);
    }
    header->addLayout(names, 1);
    header->addWidget(new BuilderKindBadge(builderText(Builder::engineLabel(synthesis.kind)), appearance_, review_), 0,
                      Qt::AlignVCenter);
    column->addLayout(header);

    auto* behaviour = new QVBoxLayout;
    behaviour->setSpacing(4);
    behaviour->addWidget(caption(lt("BEHAVIOR"), appearance_));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // The chips are stored in the order of this list, after the vector was emptied above.
    // refresh() matches chip and mode by index and depends on that.
    for (const auto mode : kAllAIActionDeliveryModes) {
        auto* chip = new BuilderDeliveryChip(mode, appearance_, review_);
        connect(chip, &QAbstractButton::clicked, this, [this, mode] {
            builder_.setDelivery(mode);
            // A click on the chosen chip changes nothing, but the button unchecked itself.
            refresh();
        });
        deliveryChips_.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    behaviour->addLayout(chips);
    column->addLayout(behaviour);

    // Both conditions count: the template is optional and is dereferenced below. The address can
    // be selected but not edited.
    if (synthesis.kind == "url" && synthesis.urlTemplate) {
        auto* url = new QVBoxLayout;
        url->setSpacing(4);
        url->addWidget(caption(lt("URL TEMPLATE"), appearance_));
        auto* address = PageParts::text(builderText(*synthesis.urlTemplate), SettingsDesignTokens::font(11.5), Palette::primaryText,
                                        appearance_, review_);
        address->setObjectName("BuilderURLTemplate");
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        url->addWidget(address);
        column->addLayout(url);
    }

    // These pointed into the previous panel. refresh() tests only codeEditor_ before it uses all
    // three, so they have to be set together or be null together.
    codeEditor_ = nullptr;
    editToggle_ = nullptr;
    syntaxLine_ = nullptr;
    if (!synthesis.scriptCode.empty()) {
        auto* code = new QVBoxLayout;
        code->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->addWidget(caption(builderText(Builder::codeCaption(synthesis.kind)), appearance_));
        head->addStretch(1);
        editToggle_ = new BuilderLinkButton(lt("Edit Code ↗"), 11, appearance_, review_);
        editToggle_->setObjectName("BuilderEditCode");
        connect(editToggle_, &QAbstractButton::clicked, this, [this] { builder_.toggleCodeEditing(); });
        head->addWidget(editToggle_);
        code->addLayout(head);
        // The whole code, read-only until "Edit Code": every line the model wrote can be read.
        ScriptCodeEditor::Look look;
        look.fontSize = 11;
        look.fill = AdaptiveColor{{1, 1, 1, 0.05}, {0, 0, 0, 0.05}};
        look.border = AdaptiveColor{{1, 1, 1, 0.12}, {0, 0, 0, 0.12}};
        codeEditor_ = new ScriptCodeEditor(synthesis.scriptCode, builderText(Builder::codeCaption(synthesis.kind)), look, appearance_,
                                           review_);
        codeEditor_->setObjectName("BuilderCode");
        // Line breaks plus one, so a script that ends in a line break counts one line more.
        const auto lines = static_cast<int>(std::count(synthesis.scriptCode.begin(), synthesis.scriptCode.end(), '\n')) + 1;
        const int lineHeight = static_cast<int>(QFontMetricsF(codeEditor_->font()).lineSpacing() + 0.5);
        // With a line height of 15, two lines need 50 and are raised to 64, ten give 170, and
        // thirty would need 470 and stop at 320, where the editor scrolls. The height is fixed
        // when the review is built and does not follow later edits.
        codeEditor_->setFixedHeight(std::clamp(lines * lineHeight + 20, 64, 320));
        // Connected after the constructor has put the code in, so that first filling does not
        // reach the builder as a draft.
        connect(codeEditor_, &QPlainTextEdit::textChanged, this,
                [this] { builder_.setCodeDraft(codeEditor_->code()); });
        code->addWidget(codeEditor_);
        syntaxLine_ = PageParts::text({}, SettingsDesignTokens::font(11), Palette::warningOrange, appearance_, review_);
        syntaxLine_->setObjectName("BuilderSyntaxIssue");
        code->addWidget(syntaxLine_);
        column->addLayout(code);
    }

    // Tells why the action cannot be added. refresh() fills it from addRefusal() and disables the
    // Add button by the same answer, so a disabled button comes with its reason.
    refusalLine_ = PageParts::text({}, SettingsDesignTokens::font(11), Palette::warningOrange, appearance_, review_);
    refusalLine_->setObjectName("BuilderRefusal");
    column->addWidget(refusalLine_);

    SettingsDivider::Style divider;
    divider.insetLeading = 0;
    column->addWidget(new SettingsDivider(appearance_, divider, review_));

    // Shares its place with the shell confirmation below: refresh() shows exactly one of the two.
    buttonRow_ = new QWidget(review_);
    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto* discard = new SettingsControlButton("", lt("Discard"), {}, appearance_, buttonRow_);
    discard->setObjectName("BuilderDiscard");
    connect(discard, &QAbstractButton::clicked, this, [this] { builder_.discard(); });
    buttons->addWidget(discard);
    buttons->addStretch(1);
    auto* addButton = new SettingsControlButton(
        "plus", lt("Add Action"),
        SettingsControlButton::Look(SettingsControlShape::Form::capsule, SettingsColor{SystemColor::accent}), appearance_,
        buttonRow_);
    addButton->setObjectName("BuilderAdd");
    // Goes through the card's add(), not straight to the builder, because the focus may have to
    // move to the confirmation.
    connect(addButton, &QAbstractButton::clicked, this, [this] { add(); });
    addButton_ = addButton;
    buttons->addWidget(addButton);
    column->addWidget(buttonRow_);

    // The second question before a script a model wrote may run as a shell command.
    shellConfirmation_ = new QWidget(review_);
    shellConfirmation_->setObjectName("BuilderShellConfirmation");
    auto* confirm = new QVBoxLayout(shellConfirmation_);
    confirm->setContentsMargins(0, 0, 0, 0);
    confirm->setSpacing(8);
    auto* warning = new QHBoxLayout;
    warning->setSpacing(6);
    warning->addWidget(symbolLabel("exclamationmark.triangle.fill", 14, Palette::warningOrange, appearance_), 0, Qt::AlignTop);
    auto* words = PageParts::text(lt("This adds a shell script written by an AI model. It runs on this computer with your "
                                     "permissions each time you use the action. Add it only if you have read it and trust it."),
                                  SettingsDesignTokens::font(12), Palette::primaryText, appearance_, shellConfirmation_);
    words->setObjectName("BuilderShellWarning");
    warning->addWidget(words, 1);
    confirm->addLayout(warning);
    auto* answer = new QHBoxLayout;
    answer->setSpacing(8);
    answer->addStretch(1);
    auto* cancel = new QuorinButton(lt("Cancel"), QuorinButton::ControlSize::small, appearance_, shellConfirmation_);
    cancel->setObjectName("BuilderShellCancel");
    connect(cancel, &QAbstractButton::clicked, this, [this] { builder_.cancelShellScript(); });
    // Kept so that add() can give it the focus when the question appears.
    shellCancel_ = cancel;
    auto* addShell = new QuorinButton(lt("Add Shell Script"), QuorinButton::ControlSize::small, appearance_, shellConfirmation_);
    addShell->setObjectName("BuilderShellConfirm");
    addShell->setProminent(true);
    connect(addShell, &QAbstractButton::clicked, this, [this] { builder_.confirmShellScript(); });
    answer->addWidget(cancel);
    answer->addWidget(addShell);
    confirm->addLayout(answer);
    shellConfirmation_->hide();
    column->addWidget(shellConfirmation_);

    layout_->addWidget(review_);
}

void AICustomActionBuilderCard::add() {
    // Read before builder_.add(), which can lead to a refresh() that hides the button row and
    // takes the focus away from the Add button. With nothing focused the answer is false.
    const bool focusInside = isAncestorOf(QApplication::focusWidget());
    if (builder_.add() == Builder::AddOutcome::awaitingShellConfirmation && focusInside && shellCancel_) {
        // The focus lands on Cancel, not on the button that adds the script, so a further press of
        // the same key does not confirm it.
        shellCancel_->setFocus();
    }
}

void AICustomActionBuilderCard::showPanel(QWidget* panel) {
    // refresh() ends here each time it runs, so this keeps a keystroke in the visible panel from
    // restarting the fade or moving the focus.
    if (shown_ == panel) return;
    // Taken before the panels are hidden, since hiding the one that holds the focus moves it
    // elsewhere.
    QWidget* focus = QApplication::focusWidget();
    const bool focusInside = focus && (focus == this || isAncestorOf(focus));
    // The review panel is null until the first review. The old panel goes at once and only the new
    // one fades, so two panels do not share the column.
    for (auto* other : {idle_, generating_, review_, error_}) {
        if (other && other != panel) other->hide();
    }
    shown_ = panel;
    fadeBuilderPart(panel, true, appearance_);
    // If the user is working outside the card, the change of panel must not pull the focus in.
    // Otherwise a control of the new panel gets it; with AI off the request field is hidden, and
    // the card itself takes the focus.
    if (!focusInside) return;
    // The keyboard stays in the card: on the control the new view starts from.
    if (panel == idle_ && promptField_->isVisibleTo(idle_)) promptField_->setFocus();
    else if (panel == generating_) generating_->findChild<QAbstractButton*>("BuilderCancel")->setFocus();
    else if (panel == review_ && titleField_) titleField_->setFocus();
    else if (panel == error_) error_->findChild<QAbstractButton*>("BuilderTryAgain")->setFocus();
    else setFocus();
}

// Copies the builder's state into the widgets and can be run at any time. Text is written only
// where it differs, since writing it again would move the caret and, for the code, start another
// round of change signals.
void AICustomActionBuilderCard::refresh() {
    const auto& phase = builder_.phase();
    const bool reviewing = std::holds_alternative<Builder::Reviewing>(phase);
    // Rebuilt only on entering the review, when another panel is the one shown. While the review
    // stays up it is updated in place, so typing in the title or the code does not replace the
    // field under the caret.
    if (reviewing && (!review_ || shown_ != review_)) rebuildReview();

    // Idle.
    const bool enabled = builder_.isAIEnabled();
    promptArea_->setVisible(enabled);
    aiOffNotice_->setVisible(!enabled);
    // badgeShown_ remembers what was last drawn, so the fade runs when the state flips and not on
    // each refresh.
    if (builder_.showsSuccessBadge() != badgeShown_) {
        badgeShown_ = builder_.showsSuccessBadge();
        fadeBuilderPart(badge_, badgeShown_, appearance_);
    }
    // A running timer is left alone. Restarting it here would keep the badge up for as long as the
    // user goes on typing.
    if (builder_.showsSuccessBadge() && !badgeTimer_->isActive()) badgeTimer_->start();
    if (promptField_->toPlainText().toStdString() != builder_.promptInput()) {
        // Without the blocker, setPlainText() would report the text straight back to the builder
        // that supplied it.
        const QSignalBlocker quiet(promptField_);
        promptField_->setPlainText(builderText(builder_.promptInput()));
    }
    clearButton_->setVisible(!builder_.promptInput().empty());
    generateButton_->setEnabled(builder_.canGenerate());

    if (const auto* generating = std::get_if<Builder::Generating>(&phase)) {
        const QFontMetrics metrics(generatingPrompt_->font());
        // Line breaks and runs of spaces become single spaces, so a request of several lines fits
        // on one, cut to 360 pixels with an ellipsis. The accessible name below keeps the full
        // text.
        generatingPrompt_->setText(metrics.elidedText(builderText(generating->prompt).simplified(), Qt::ElideRight, 360));
        generatingPrompt_->setAccessibleName(builderText(generating->prompt));
    }
    if (const auto* failed = std::get_if<Builder::Failed>(&phase)) errorMessage_->setText(builderText(failed->message));

    if (reviewing) {
        const auto& synthesis = builder_.synthesis();
        if (titleField_->text().toStdString() != synthesis.title) titleField_->setText(builderText(synthesis.title));
        for (std::size_t index = 0; index < deliveryChips_.size(); ++index) {
            // Setting the check raises toggled but not clicked, so this does not call
            // setDelivery() again.
            deliveryChips_[index]->setChecked(kAllAIActionDeliveryModes[index] == synthesis.delivery);
        }
        if (codeEditor_) {
            const bool editing = builder_.isEditingCode();
            editToggle_->setText(editing ? lt("Done") : lt("Edit Code ↗"));
            editToggle_->setAccessibleName(editing ? lt("Done") : lt("Edit Code"));
            // The two captions differ in length, so the layout has to ask for the button's size
            // again.
            editToggle_->updateGeometry();
            codeEditor_->setReadOnly(!editing);
            // While editing the editor shows the draft, otherwise the script held in the
            // synthesis. Leaving the edit mode therefore replaces the text if the two differ.
            const auto& shown = editing ? builder_.codeDraft() : synthesis.scriptCode;
            if (codeEditor_->code() != shown) codeEditor_->setCode(shown);
            const auto& issue = builder_.syntaxIssue();
            if (issue) {
                const auto message = builderText(issue->message);
                if (issue->line) {
                    codeEditor_->markError(*issue->line, message);
                    syntaxLine_->setText(lt("Line %1: ").arg(*issue->line) + message);
                } else {
                    syntaxLine_->setText(message);
                }
            }
            syntaxLine_->setVisible(issue.has_value());
        }
        // An empty answer means the action can be added: the line is hidden and the button
        // enabled.
        const auto refusal = builder_.addRefusal();
        refusalLine_->setText(refusal ? builderText(*refusal) : QString());
        refusalLine_->setVisible(refusal.has_value());
        addButton_->setEnabled(!refusal);
        const bool confirming = builder_.isAwaitingShellConfirmation();
        buttonRow_->setVisible(!confirming);
        shellConfirmation_->setVisible(confirming);
    }

    // Comes last so that the panel is filled before it fades in, a new review_ already exists, and
    // the prompt area's visibility is settled before showPanel() chooses the focus. A phase that
    // is not one of the three named falls to the idle panel.
    showPanel(std::visit(
        [this](const auto& current) -> QWidget* {
            using Case = std::decay_t<decltype(current)>;
            if constexpr (std::is_same_v<Case, Builder::Generating>) return generating_;
            else if constexpr (std::is_same_v<Case, Builder::Failed>) return error_;
            else if constexpr (std::is_same_v<Case, Builder::Reviewing>) return review_;
            else return idle_;
        },
        phase));
}

}  // namespace app
