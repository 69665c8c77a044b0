/*
 * Draws the search palette card and turns keyboard, mouse and store changes into calls on its
 * PopupSearchModel. Input goes to the model, whose change callback runs modelChanged: that syncs
 * the field, calls layOut and starts fades, and then asks for a repaint. layOut is the one place
 * that fills the visible rows, the hover frames and the footer badges, and painting and hit
 * testing read them afterwards. So a change to the scroll offset, the row count, the query or the
 * badge titles must be followed by layOut before the next paint or click.
 */
#include "QuorinAction/UI/Popup/Views/PopupSearchPaletteView.hpp"

#include <QToolTip>
#include <QHelpEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Core/Actions/ActionIdentity.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteListLayout.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"
#include "QuorinAction/UI/Popup/Model/PopupMetrics.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPaletteAccessible.hpp"

namespace app {

namespace {

constexpr double kCardWidth = PopupMetrics::searchPanelContentWidth;
constexpr double kFieldRow = PaletteRows::fieldRowHeight;
constexpr double kBottomBar = PaletteRows::bottomBarHeight;

// Model strings are UTF-8 std::string, so text crosses to Qt here and returns through toStdString.
QString qs(const std::string& text) { return QString::fromStdString(text); }

QColor qcolor(const PopupRGBA& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

/// A theme colour on this scheme; the adaptive label colours as the desktop's label colours.
QColor resolve(const PopupColor& color, bool dark, double opacity = 1) {
    // The caller's opacity multiplies the colour's own alpha and does not replace it: the
    // secondary label's 153 is 0.6, so an opacity of 0.7 gives 0.42.
    QColor out;
    switch (color.kind) {
        case PopupColor::Kind::fixed: out = qcolor(color.rgba); break;
        case PopupColor::Kind::primaryLabel: out = dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217); break;
        case PopupColor::Kind::secondaryLabel: out = dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153); break;
    }
    out.setAlphaF(float(out.alphaF() * opacity));
    return out;
}

QColor primary(bool dark, double opacity) {
    QColor c = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    c.setAlphaF(float(opacity));
    return c;
}

// Layout and painting both build their fonts here, so a width measured in layOut matches the text
// drawn later. A size or weight changed in one place must be changed in the other.
QFont paletteFont(double size, int weight) { return QtTextMeasurer::font({size, weight, false}); }

std::optional<std::string> badgeText(const core::Action& action) {
    // The local keeps the chrome alive while its badge is visited below.
    const auto chrome = action.chrome();
    return std::visit(
        [&](const auto& badge) -> std::optional<std::string> {
            using B = std::decay_t<decltype(badge)>;
            if constexpr (std::is_same_v<B, core::ActionChrome::Badge::None>) {
                // An action with no badge of its own is still marked when it is an extension. A
                // Script or Url badge wins over that mark, because this test runs in the None
                // branch alone.
                if (core::ActionIdentity::isExtension(action)) return core::L("extension");
                return std::nullopt;
            } else if constexpr (std::is_same_v<B, core::ActionChrome::Badge::Script>) {
                return core::L("script");
            } else if constexpr (std::is_same_v<B, core::ActionChrome::Badge::Url>) {
                return core::L("url");
            } else {
                // Badge kinds other than the three named above show no text, so a new kind stays
                // unlabelled until it gets a branch here.
                return std::nullopt;
            }
        },
        chrome.badge().value);
}

core::ActionIcon rowIcon(const core::Action& action, const core::ActionPresenting& presenter) {
    // Presets are tested first, so they get the shared AI symbol whatever icon the action itself
    // would give.
    if (core::ActionIdentity::isAIPreset(action)) {
        return core::ActionIcon::symbol(std::string(core::Constants::defaultAIIconSymbol));
    }
    auto icon = action.displayIcon(presenter);
    // A configurable action whose icon is text is shown by its preference symbol. Text icons of
    // other action types pass through unchanged.
    if (const auto* configurable = dynamic_cast<const core::ConfigurableAction*>(&action);
        configurable && std::holds_alternative<core::ActionIcon::Text>(icon.value)) {
        return core::ActionIcon::symbol(configurable->preferenceIconName());
    }
    return icon;
}

/// The characters of a key ignoring its modifiers: the event's text when it is printable, else
/// the character the key names (Ctrl turns some keys' text into control characters).
std::string keyText(const QKeyEvent& event) {
    // Tests the first character alone. Ctrl+K, for example, may carry the control character 0x0B
    // as its text, which is not printable, so the key code 0x4B is used and gives "K". Letters
    // found this way are upper case, whatever Shift says.
    const auto text = event.text();
    if (text.size() >= 1 && text.at(0).isPrint()) return text.toStdString();
    const int key = event.key();
    // Qt numbers its keys without a character, such as Escape and the arrows, from 0x01000000 up.
    // The range keeps them and the codes below the space out, and they yield an empty string.
    if (key >= 0x20 && key < 0x01000000) {
        const char32_t scalar = char32_t(key);
        return QString::fromUcs4(&scalar, 1).toStdString();
    }
    return {};
}

// Translates a Qt key event into the toolkit-free form that the model and PaletteRows take. Keys
// outside the switch keep the default key value and are told apart by their text and modifiers.
// Both Enter keys map to the same value.
PaletteKeyPress keyPress(const QKeyEvent& event) {
    PaletteKeyPress press;
    switch (event.key()) {
        case Qt::Key_Escape: press.key = PaletteKeyPress::Key::escape; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: press.key = PaletteKeyPress::Key::enter; break;
        case Qt::Key_Up: press.key = PaletteKeyPress::Key::up; break;
        case Qt::Key_Down: press.key = PaletteKeyPress::Key::down; break;
        default: break;
    }
    const auto mods = event.modifiers();
    press.control = mods.testFlag(Qt::ControlModifier);
    press.shift = mods.testFlag(Qt::ShiftModifier);
    press.alt = mods.testFlag(Qt::AltModifier);
    press.super = mods.testFlag(Qt::MetaModifier);
    press.text = keyText(event);
    return press;
}

}  // namespace

// Keeps references to the presenter, the store and the prompt source, so all three must outlive
// the view. Members are initialised in the order the class declares them: look_ comes before the
// two fades, which read the clock and the reduced-motion callback from it after the move.
PopupSearchPaletteView::PopupSearchPaletteView(PopupSearchModel::Inputs inputs, const core::ActionPresenting& presenter,
                                               const PopupModeStore& store, const PalettePromptSource& prompts,
                                               PopupSearchCallbacks callbacks, const PaletteIndexCache* cache, Look look,
                                               QWidget* parent)
    : QWidget(parent),
      measure_(measurer_),
      store_(store),
      prompts_(prompts),
      presenter_(presenter),
      look_(std::move(look)),
      commandFade_(look_.clock, PaletteFade::commandSwapSeconds, look_.reduceMotion),
      footerFade_(look_.clock, PaletteFade::footerSeconds, look_.reduceMotion) {
    PopupPaletteAccessible::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    // The widget is still hidden, so Qt holds the resize event back until it is shown. resizeEvent
    // calls layOut, which needs model_ and field_, and neither exists yet.
    setFixedSize(sizeHint());
    model_ = std::make_unique<PopupSearchModel>(std::move(inputs), presenter, store, prompts, measure_,
                                                std::move(callbacks), cache);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setFont(paletteFont(14, 400));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The HexArgb name keeps the alpha channel, which a plain #RRGGBB name would drop from the
    // style sheet. The colour is worked out once, from the look given at construction.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                              .arg(resolve(PopupThemeModel::restForeground(look_.effectiveTheme), look_.dark).name(QColor::HexArgb)));
    // The field covers part of the card and receives the moves made over it. Tracking makes it
    // report them with no button down, and eventFilter passes them on to the hover logic.
    field_->setMouseTracking(true);
    field_->installEventFilter(this);
    // textEdited reports the user's edits and not setText, so text that modelChanged writes into
    // the field does not come back to the model as a new query.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!syncing_) model_->setQuery(text.toStdString());
    });
    commandFade_.setOnFrame([this] { update(); });
    footerFade_.setOnFrame([this] { update(); });
    model_->setOnChange([this] { modelChanged(); });
    // The subscriptions are kept in a member so the destructor can end them before the model goes
    // away. A new scope goes through the model, while new inline results need just a repaint,
    // because accessory reads them from the store each time.
    subscriptions_.push_back(store_.scope.subscribe([this](const std::optional<SearchScope>& scope) { model_->setScope(scope); }));
    subscriptions_.push_back(store_.inlineResults.subscribe([this](const auto&) { update(); }));
    // The paste answer feeds the title of the secondary action, so a footer badge can change
    // width. Repainting alone would draw it in its old frame.
    subscriptions_.push_back(store_.canPaste.subscribe([this](const auto&) {
        layOut();
        update();
    }));
    // Both flags take the model's state before the first modelChanged, so opening the palette
    // starts no fade.
    shownCommand_ = model_->isCommandPressed();
    shownSelectedAI_ = model_->isSelectedAI();
    modelChanged();
}

// Cuts the ways back into the view before its members are destroyed: first the store's callbacks,
// which use model_, then the model's change callback, which uses the field and the fades.
PopupSearchPaletteView::~PopupSearchPaletteView() {
    subscriptions_.clear();
    model_->setOnChange({});
}

// Takes nothing from the model, so the card keeps its size whatever the results are, and a longer
// list scrolls inside it.
QSize PopupSearchPaletteView::sizeHint() const {
    const auto size = PaletteRows::cardSize(0, 0);
    return {int(size.width), int(size.height)};
}

void PopupSearchPaletteView::focusField() {
    field_->setFocus(Qt::OtherFocusReason);
    // Ctrl may have gone down before the field had focus, and then no key event reached
    // eventFilter. Asking for the state now makes the rows start with the right hints.
    model_->setCommandPressed(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
}

QRectF PopupSearchPaletteView::listViewport() const {
    return {0, kFieldRow, double(width()), double(height()) - kFieldRow - kBottomBar};
}

QRectF PopupSearchPaletteView::trailingButtonFrame() const {
    // The centre sits 2 below the middle of the row, matching the icon and the field, which are
    // shifted down by the same 2.
    const double centreY = kFieldRow / 2 + 2;
    if (!model_->query().empty()) return {kCardWidth - 18 - 18, centreY - 9, 18, 18};
    const QFontMetricsF metrics(paletteFont(10.5, 500));
    // The frame follows the text: an advance of 17.3 rounds up to 18 and becomes 30 wide with the
    // padding. Rounding up keeps the label from being cut.
    const double w = std::ceil(metrics.horizontalAdvance(QStringLiteral("esc"))) + 12;
    const double h = std::ceil(metrics.height()) + 5;
    return {kCardWidth - 18 - w, centreY - h / 2, w, h};
}

// PaletteListLayout places rows from the top of the list's content. Adding the viewport's top and
// taking off the scroll offset gives widget coordinates: a row at 66 with an offset of 40 lands 26
// below the viewport's top. The result is not clipped, so callers must check the viewport
// themselves.
QRectF PopupSearchPaletteView::rowFrame(int index) const {
    const auto viewport = listViewport();
    const auto frame = PaletteListLayout::rowFrame(index, viewport.width());
    return {frame.origin.x, frame.origin.y + viewport.top() - offset_, frame.size.width, frame.size.height};
}

QRectF PopupSearchPaletteView::targetFrame(const SearchHoverTarget& target) const {
    const auto& frames = model_->hoverFrames();
    const auto found = frames.find(target);
    // A target that was not laid out gives a null rectangle, as esc does while a query is typed
    // and as rows scrolled out of view do.
    if (found == frames.end()) return {};
    const auto& r = found->second;
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

// The left edge is the 18 margin, the 20 wide icon and a gap of 12, so 50. The right edge stops 4
// before the trailing button, whose width differs between esc and clear, so the field must be
// placed again when the query becomes empty or stops being so.
void PopupSearchPaletteView::placeField() {
    const auto button = trailingButtonFrame();
    const double left = 18 + 20 + 12;
    const double right = button.left() - 4;
    field_->setGeometry(int(left), 2 + int((kFieldRow - 24) / 2), std::max(int(right - left), 10), 24);
}

// Rebuilds the geometry that painting and hit testing share. The offset is settled first, because
// the rows in view and their hover frames follow from it.
void PopupSearchPaletteView::layOut() {
    const auto viewport = listViewport();
    // The row count may have shrunk since the last layout, so the old offset is brought back into
    // range before it serves as the starting point of a scroll request.
    offset_ = PaletteListLayout::clampedOffset(offset_, model_->rowCount(), viewport.height());
    if (const auto request = model_->takeScrollRequest()) {
        offset_ = PaletteListLayout::offsetShowing(*request, model_->rowCount(), offset_, viewport.height());
    }
    std::vector<std::pair<SearchHoverTarget, core::Rect>> frames;
    rowsInView_.clear();
    for (const auto& placed : PaletteListLayout::rowsInView(model_->rowCount(), viewport.width(), offset_, viewport.height())) {
        rowsInView_.push_back(placed.index);
        auto frame = placed.frame;
        // The same shift from content to widget coordinates as in rowFrame, which has to agree
        // with it or hover and clicks would hit different rows.
        frame.origin.y += viewport.top() - offset_;
        // Clipped to the list, so a half-hidden row is not hovered under the bars.
        const double top = std::max(frame.origin.y, viewport.top());
        const double bottom = std::min(frame.origin.y + frame.size.height, viewport.bottom());
        frames.push_back({SearchHoverTarget::rowAt(placed.index), {{frame.origin.x, top}, {frame.size.width, bottom - top}}});
    }
    frames.push_back({SearchHoverTarget::searchBar(), {{0, 0}, {double(width()), kFieldRow}}});
    frames.push_back({SearchHoverTarget::bottomDock(), {{0, double(height()) - kBottomBar}, {double(width()), kBottomBar}}});
    // The esc frame overlaps the search bar's frame and is added after it. With a query typed the
    // clear button stands there instead, and it has no hover target.
    if (model_->query().empty()) {
        const auto esc = trailingButtonFrame();
        frames.push_back({SearchHoverTarget::esc(), {{esc.x(), esc.y()}, {esc.width(), esc.height()}}});
    }
    model_->setHoverFrames(frames);

    const auto badges = PaletteRows::footerBadges(model_->rowCount(), model_->isSelectedAI(),
                                                  prompts_.secondaryActionTitle(store_.canPaste.get()));
    double x = width() - 14;
    const QFontMetricsF titleMetrics(paletteFont(11.5, 600));
    const QFontMetricsF keyMetrics(paletteFont(11, 600));
    const double h = std::ceil(std::max(titleMetrics.height(), keyMetrics.height())) + 10;
    const double y = height() - kBottomBar / 2 - h / 2;
    std::vector<PlacedBadge> placed;
    // Badges are laid from the right edge leftwards, so the last one sits 14 from the edge. With
    // widths 60 and 40 in a card W wide, the last starts at W - 54 and the one before it at W -
    // 120, ending 6 short of its neighbour. Inserting at the front restores reading order.
    for (auto it = badges.rbegin(); it != badges.rend(); ++it) {
        double w = std::ceil(keyMetrics.horizontalAdvance(qs(it->shortcut)));
        // The title is measured at weight 600, the heavier of the two weights it is painted in, so
        // a badge has room for either. The 4 is the gap between title and shortcut.
        if (!it->title.empty()) w += std::ceil(titleMetrics.horizontalAdvance(qs(it->title))) + 4;
        // These are the paddings of both sides together, and paintEvent insets the text by half of
        // each: 8 without a title, 10 with one.
        w += it->title.empty() ? 16 : 20;
        x -= w;
        placed.insert(placed.begin(), {*it, QRectF(x, y, w, h)});
        x -= 6;
    }
    badges_ = std::move(placed);
    placeField();
}

// An inline result shows when the action gives one, the store has text for its id and Ctrl is up.
// In the other cases the row falls back to its shortcut hint, so an action still waiting for its
// result shows the hint. The flag is a parameter so that accessoryLooks can ask for the state
// before a swap.
PopupSearchPaletteView::Accessory PopupSearchPaletteView::accessory(int index, bool commandHeld) const {
    const auto entry = model_->row(index);
    if (entry.entry) {
        const auto& inlineResults = store_.inlineResults.get();
        const auto inlineText = inlineResults.find(entry.entry->id);
        if (entry.entry->action->chrome().isInlineResult() && inlineText != inlineResults.end() && !commandHeld) {
            return {qs(inlineText->second), false};
        }
    } else if (!entry.prompt) {
        // A row that holds neither an entry nor a prompt shows nothing, not even a hint.
        return {};
    }
    if (const auto hint = PaletteRows::shortcutHint(index)) return {qs(*hint), true};
    return {};
}

std::vector<std::pair<PopupSearchPaletteView::Accessory, double>> PopupSearchPaletteView::accessoryLooks(int index) const {
    const bool held = model_->isCommandPressed();
    auto now = accessory(index, held);
    std::vector<std::pair<Accessory, double>> looks;
    if (commandFade_.isRunning()) {
        const double progress = commandFade_.progress();
        // A change of Ctrl is what starts this fade, so the look being left is the one for the
        // opposite state. It is worked out from the current store and not from a saved copy.
        auto before = accessory(index, !held);
        // Rows that look the same in both states skip the fade and stay at full opacity; otherwise
        // plain hint chips would flicker on each Ctrl press. For a row that differs, a progress of
        // 0.25 gives 0.75 to the old look and 0.25 to the new one. An empty look is left out.
        if (before.text != now.text || before.chip != now.chip) {
            if (!before.text.isEmpty()) looks.push_back({std::move(before), 1 - progress});
            if (!now.text.isEmpty()) looks.push_back({std::move(now), progress});
            return looks;
        }
    }
    if (!now.text.isEmpty()) looks.push_back({std::move(now), 1.0});
    return looks;
}

// The pointers lead into badges_ and outgoingBadges_, so the result must be used before the next
// layOut or modelChanged replaces those vectors.
std::vector<std::pair<const PopupSearchPaletteView::PlacedBadge*, double>> PopupSearchPaletteView::badgeLooks() const {
    std::vector<std::pair<const PlacedBadge*, double>> looks;
    const double progress = footerFade_.isRunning() ? footerFade_.progress() : 1.0;
    if (footerFade_.isRunning()) {
        for (const auto& badge : outgoingBadges_) looks.push_back({&badge, 1 - progress});
    }
    for (const auto& badge : badges_) looks.push_back({&badge, progress});
    return looks;
}

// Goes through the same function that paintEvent uses, so what it reports is what a paint at this
// moment would draw, apart from eliding.
std::vector<PopupSearchPaletteView::Shown> PopupSearchPaletteView::accessoriesShown(int index) const {
    std::vector<Shown> shown;
    for (const auto& [look, opacity] : accessoryLooks(index)) shown.push_back({look.text.toStdString(), opacity});
    return shown;
}

std::vector<PopupSearchPaletteView::Shown> PopupSearchPaletteView::footerShown() const {
    std::vector<Shown> shown;
    for (const auto& [placed, opacity] : badgeLooks()) {
        const auto& badge = placed->badge;
        shown.push_back({badge.title.empty() ? badge.shortcut : badge.title + " " + badge.shortcut, opacity});
    }
    return shown;
}

void PopupSearchPaletteView::modelChanged() {
    const auto query = qs(model_->query());
    // Writing the text back just when it differs matters while the user types: setText moves the
    // cursor to the end and clears the undo history, even for equal text.
    if (field_->text() != query) {
        syncing_ = true;
        field_->setText(query);
        syncing_ = false;
    }
    // A scope without a parent is worded like no scope at all.
    if (const auto& scope = model_->scope(); scope && scope->parent) {
        field_->setPlaceholderText(qs(core::L("Search within ") + scope->parent->displayTitle(presenter_) + core::L("…")));
    } else {
        field_->setPlaceholderText(qs(core::L("Search all actions…")));
    }
    field_->setAccessibleName(field_->placeholderText());
    // Copied before layOut replaces the badges, since the footer fade below needs the old ones to
    // fade from.
    const auto previousBadges = badges_;
    layOut();
    // Many model changes leave Ctrl alone. Comparing with the last shown state starts the fade on
    // a real change and not on each typed letter or moved selection.
    if (model_->isCommandPressed() != shownCommand_) {
        shownCommand_ = model_->isCommandPressed();
        commandFade_.start();
    }
    if (model_->isSelectedAI() != shownSelectedAI_) {
        shownSelectedAI_ = model_->isSelectedAI();
        outgoingBadges_ = previousBadges;
        footerFade_.start();
    }
    // Comes after layOut, so assistive technology that asks for frames in response gets the new
    // ones.
    PopupPaletteAccessible::changed(*this);
    update();
}

void PopupSearchPaletteView::setPointerLocation(std::optional<QPointF> location) {
    if (!location) {
        model_->updateHoveredTarget(std::nullopt);
        return;
    }
    // The model compares this point with the frames that layOut handed it, so both must be in this
    // widget's coordinates.
    model_->updateHoveredTarget(core::Point{location->x(), location->y()});
}

bool PopupSearchPaletteView::event(QEvent* event) {
    // The esc button's help; the clear button in its place while a query is typed has none.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (model_->query().empty() && trailingButtonFrame().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), tr("Exit search"), this);
        } else {
            QToolTip::hideText();
            // Qt offers an ignored tooltip event to the parent widget next, so the host can still
            // show help of its own.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

bool PopupSearchPaletteView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Ctrl+digit belongs to the palette, not to an application shortcut.
            const auto& key = static_cast<QKeyEvent&>(*event);
            if (PaletteRows::commandDigitRow(keyPress(key))) {
                // Accepting the override makes Qt deliver the key as an ordinary key press, which
                // the branch below then handles.
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const auto& key = static_cast<QKeyEvent&>(*event);
            // The modifier flags may not yet count the Ctrl key in the event that reports it, so
            // the key code is checked as well. The state is set before handleKey, so the model
            // sees it up to date for this press.
            model_->setCommandPressed(key.modifiers().testFlag(Qt::ControlModifier) || key.key() == Qt::Key_Control);
            // A key the model handles stops here and never reaches the field. The others go on to
            // the line edit, become text and return through textEdited.
            if (model_->handleKey(keyPress(key))) return true;
        } else if (event->type() == QEvent::KeyRelease) {
            const auto& key = static_cast<QKeyEvent&>(*event);
            // The mirror of the press: releasing Ctrl counts as up even if the flags still carry
            // it, while releasing another key leaves Ctrl as the flags say.
            model_->setCommandPressed(key.key() != Qt::Key_Control && key.modifiers().testFlag(Qt::ControlModifier));
        } else if (event->type() == QEvent::MouseMove) {
            const auto& mouse = static_cast<QMouseEvent&>(*event);
            // The position is in the field's coordinates and hover works in the card's. The event
            // is not consumed, so the field still handles the move itself.
            setPointerLocation(field_->mapToParent(mouse.position()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopupSearchPaletteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void PopupSearchPaletteView::mouseMoveEvent(QMouseEvent* event) { setPointerLocation(event->position()); }

void PopupSearchPaletteView::leaveEvent(QEvent*) { setPointerLocation(std::nullopt); }

void PopupSearchPaletteView::wheelEvent(QWheelEvent* event) {
    // Touchpads give exact pixels, which are used as they are. A wheel reports 120 per notch, and
    // that becomes 99 points.
    const double step = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * 3 * 33 : event->pixelDelta().y();
    // Turning the wheel towards the user gives a negative step, so subtracting it moves the list
    // down: one notch from an offset of 0 asks for 99, cut to the furthest the list can scroll.
    offset_ = PaletteListLayout::clampedOffset(offset_ - step, model_->rowCount(), listViewport().height());
    layOut();
    // The rows have moved under a pointer that may be still, so the hover is worked out again. It
    // must follow layOut, or it would be tested against the old frames.
    setPointerLocation(event->position());
    update();
}

// Tests the trailing button, the footer badges and then the rows, and stops at the first hit. Each
// hit returns right after its model call: a change callback may run layOut, which replaces the
// very vectors these loops walk.
void PopupSearchPaletteView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto p = event->position();
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    if (trailingButtonFrame().contains(p)) {
        if (model_->query().empty()) {
            model_->exitSearch();
        } else {
            model_->setQuery({});
        }
        return;
    }
    for (const auto& placed : badges_) {
        if (placed.frame.contains(p)) {
            model_->runSelected(placed.badge.replace);
            return;
        }
    }
    const auto viewport = listViewport();
    // Row frames are not clipped, so a half-hidden row reaches under the bars. Without this check
    // a click on the bottom bar beside the badges could run that row.
    if (!viewport.contains(p)) return;
    for (const int index : rowsInView_) {
        if (rowFrame(index).contains(p)) {
            model_->clickRow(index, shift);
            return;
        }
    }
}

// Draws from the state that layOut left and changes none of it, so the frames a click is tested
// against are the frames last painted. The order is card, field row, list and bottom bar.
void PopupSearchPaletteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = look_.dark;
    const auto foreground = resolve(PopupThemeModel::restForeground(look_.effectiveTheme), dark);
    const auto secondaryColor = [&](double opacity = 1) {
        return resolve(PopupThemeModel::restSecondary(look_.effectiveTheme), dark, opacity);
    };

    // The card.
    const auto chrome = PopupThemeModel::cardChrome(PopupMetrics::searchCornerRadius, look_.effectiveTheme,
                                                    dark ? PopupColorScheme::dark : PopupColorScheme::light, false);
    QPainterPath card;
    // Half a point of inset puts the middle of the stroke inside the edge, so an outline one point
    // wide is not cut off by the widget's bounds.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), chrome.cornerRadius, chrome.cornerRadius);
    painter.fillPath(card, qcolor(chrome.fill));
    QLinearGradient border(0, 0, 0, height());
    border.setColorAt(0, qcolor(chrome.border.top));
    border.setColorAt(1, qcolor(chrome.border.bottom));
    painter.setPen(QPen(QBrush(border), chrome.borderWidth));
    painter.drawPath(card);

    // Search field row: the scope's icon or the magnifying glass, and the trailing button.
    const QRectF iconFrame(18, 2, 20, kFieldRow);
    const auto& scope = model_->scope();
    // Within a group the row shows that group's icon, chosen by the same rule as in the list.
    const auto icon = scope && scope->parent ? rowIcon(*scope->parent, presenter_) : core::ActionIcon::symbol("magnifyingglass");
    ActionIconView::paint(painter, iconFrame, icon, scope ? 16 : 14, 1, secondaryColor(), look_.customIconsDirectory);
    const auto button = trailingButtonFrame();
    if (!model_->query().empty()) {
        ActionIconView::paint(painter, button, core::ActionIcon::symbol("xmark.circle.fill"), 13, 1, secondaryColor(0.8),
                              look_.customIconsDirectory);
    } else {
        const bool hovered = model_->hoveredTarget() == SearchHoverTarget::esc();
        QPainterPath label;
        label.addRoundedRect(button, 5, 5);
        painter.fillPath(label, hovered ? primary(dark, 0.12) : QColor(Qt::transparent));
        painter.setPen(QPen(hovered ? primary(dark, 0.25) : secondaryColor(dark ? 0.35 : 0.22), 0.5));
        painter.drawPath(label);
        painter.setFont(paletteFont(10.5, 500));
        painter.setPen(hovered ? foreground : secondaryColor());
        painter.drawText(button, Qt::AlignCenter, QStringLiteral("esc"));
    }

    // The list, clipped between the bars.
    const auto viewport = listViewport();
    // The clip holds for the list alone. The matching restore has to come before the bottom bar is
    // painted, or the bar would be clipped away.
    painter.save();
    painter.setClipRect(viewport);
    if (model_->rowCount() == 0) {
        const double top = viewport.top() + 4;
        const QRectF box(0, top, width(), std::max(viewport.height() - 8, 0.0));
        painter.setFont(paletteFont(13, 400));
        painter.setPen(secondaryColor());
        const QFontMetricsF first(paletteFont(13, 400));
        const QFontMetricsF second(paletteFont(11, 400));
        // The title and the hint are centred as one block: heights of 16 and 14 with the gap of 4
        // make 34, so the title starts 17 above the middle.
        const double total = first.height() + 4 + second.height();
        const double y = box.center().y() - total / 2;
        painter.drawText(QRectF(16, y, width() - 32, first.height()), Qt::AlignCenter,
                         first.elidedText(qs(PaletteRows::emptyStateTitle(model_->query())), Qt::ElideRight, width() - 32));
        painter.setFont(paletteFont(11, 400));
        painter.setPen(secondaryColor(0.7));
        painter.drawText(QRectF(16, y + first.height() + 4, width() - 32, second.height()), Qt::AlignCenter,
                         qs(PaletteRows::emptyStateHint()));
    }
    for (const int index : rowsInView_) {
        const QRectF row = rowFrame(index);
        const bool selected = index == model_->selectedIndex();
        if (selected) {
            QPainterPath highlight;
            highlight.addRoundedRect(row, PopupMetrics::searchRowCornerRadius, PopupMetrics::searchRowCornerRadius);
            painter.fillPath(highlight, primary(dark, dark ? 0.12 : 0.08));
            painter.setPen(QPen(primary(dark, dark ? 0.08 : 0.05), 0.5));
            painter.drawPath(highlight);
        }
        // On the highlighted row the accessory and the badge text take the stronger colour.
        const auto accessoryColor = selected ? foreground : secondaryColor();
        const auto entry = model_->row(index);
        const QRectF iconRect(row.left() + 10, row.top(), 20, row.height());
        if (entry.entry) {
            ActionIconView::paint(painter, iconRect, rowIcon(*entry.entry->action, presenter_), 14, 1, foreground,
                                  look_.customIconsDirectory);
        } else {
            // A row without an entry is painted as a prompt, and its title is read from
            // entry.prompt further down. So a row that comes into view must hold one or the other.
            ActionIconView::paint(painter, iconRect, core::ActionIcon::symbol(std::string(core::Constants::defaultAIIconSymbol)),
                                  13, 1, foreground, look_.customIconsDirectory);
        }
        // While Ctrl's swap fades, the outgoing and the incoming accessory share the trailing
        // place; the title ends before the wider of the two.
        double right = row.right() - 10;
        // Tracks the leftmost edge over the looks drawn. With right at 300, a chip 30 wide gives
        // 258 and a result 80 wide gives 208, so during the swap the title ends before 208 and
        // does not run under either.
        double accessoryLeft = right;
        for (const auto& [look, opacity] : accessoryLooks(index)) {
            const auto accessoryFont = look.chip ? paletteFont(11, 500) : paletteFont(11, 400);
            const QFontMetricsF metrics(accessoryFont);
            painter.save();
            painter.setOpacity(opacity);
            painter.setFont(accessoryFont);
            if (look.chip) {
                const double w = std::ceil(metrics.horizontalAdvance(look.text)) + 10;
                const double h = std::ceil(metrics.height()) + 4;
                const QRectF chipRect(right - w, row.center().y() - h / 2, w, h);
                QPainterPath path;
                path.addRoundedRect(chipRect, 4, 4);
                painter.fillPath(path, primary(dark, dark ? 0.08 : 0.05));
                painter.setPen(accessoryColor);
                painter.drawText(chipRect, Qt::AlignCenter, look.text);
                accessoryLeft = std::min(accessoryLeft, chipRect.left() - 12);
            } else {
                // A long result is limited to 120 and elided, which leaves the title some room.
                // One 150 wide is drawn in 120.
                const double w = std::min(120.0, std::ceil(metrics.horizontalAdvance(look.text)));
                const QRectF textRect(right - w, row.top(), w, row.height());
                painter.setPen(accessoryColor);
                painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, metrics.elidedText(look.text, Qt::ElideRight, w));
                accessoryLeft = std::min(accessoryLeft, textRect.left() - 12);
            }
            painter.restore();
        }
        right = accessoryLeft;
        if (entry.entry) {
            // The badge stands left of the accessory and takes its width and 12 more from the
            // title. It is drawn outside the fade, always at full opacity.
            if (const auto badge = badgeText(*entry.entry->action)) {
                const QFontMetricsF metrics(paletteFont(10, 500));
                const double w = std::ceil(metrics.horizontalAdvance(qs(*badge)));
                painter.setFont(paletteFont(10, 500));
                painter.setPen(accessoryColor);
                painter.drawText(QRectF(right - w, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignRight, qs(*badge));
                right -= w + 12;
            }
        }
        const QString title = qs(entry.entry ? entry.entry->title : entry.prompt->title);
        const double titleLeft = iconRect.right() + 12;
        // The title, the stack's spacing and the flexible space of at least 8 before what trails.
        const double titleWidth = std::max(right - 12 - 8 - titleLeft, 0.0);
        const QFontMetricsF titleMetrics(paletteFont(13, 400));
        painter.setFont(paletteFont(13, 400));
        painter.setPen(foreground);
        painter.drawText(QRectF(titleLeft, row.top(), titleWidth, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));
    }
    painter.restore();

    // Bottom bar: the status line and the footer badges.
    const QRectF bar(0, height() - kBottomBar, width(), kBottomBar);
    painter.setFont(paletteFont(11, 400));
    painter.setPen(secondaryColor(model_->rowCount() == 0 ? 0.7 : 0.85));
    painter.drawText(bar.adjusted(14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, qs(PaletteRows::statusText(model_->rowCount())));
    // During a footer fade the outgoing and the incoming badges are drawn over each other, each in
    // the frame it was laid out in.
    for (const auto& [placed, opacity] : badgeLooks()) {
        const auto& badge = placed->badge;
        const auto frame = placed->frame;
        painter.save();
        painter.setOpacity(opacity);
        QPainterPath path;
        path.addRoundedRect(frame, 6, 6);
        if (badge.isAccent) {
            // The accent colour comes from the desktop's palette and not from the popup theme, so
            // the texts on it below use fixed white.
            painter.fillPath(path, palette().color(QPalette::Highlight));
            painter.setPen(QPen(QColor(255, 255, 255, 51), 0.5));
        } else {
            painter.fillPath(path, primary(dark, dark ? 0.12 : 0.07));
            painter.setPen(QPen(dark ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 20), 0.5));
        }
        painter.drawPath(path);
        // The title is drawn from the left and the shortcut from the right of this one rectangle.
        // layOut made it as wide as both plus the gap, so they do not meet.
        const auto inner = frame.adjusted(badge.title.empty() ? 8 : 10, 0, badge.title.empty() ? -8 : -10, 0);
        painter.setFont(paletteFont(11, 600));
        painter.setPen(badge.isAccent ? QColor(255, 255, 255, 242) : secondaryColor());
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, qs(badge.shortcut));
        if (!badge.title.empty()) {
            painter.setFont(paletteFont(11.5, badge.isAccent ? 600 : 500));
            painter.setPen(badge.isAccent ? QColor(Qt::white) : QColor::fromRgbF(foreground.redF(), foreground.greenF(), foreground.blueF(), foreground.alphaF() * 0.85f));
            painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, qs(badge.title));
        }
        painter.restore();
    }
}

}  // namespace app
