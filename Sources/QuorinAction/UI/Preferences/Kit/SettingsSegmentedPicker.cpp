/*
 * Shows a fixed set of options as checkable buttons on a painted capsule and keeps at most one
 * value as the selection. Clicks and the picker's own key handling both end in choose(), which
 * updates the buttons through setSelection() and then emits the signal. The owner calls
 * setSelection() directly, which changes the display without a signal. options_ and buttons_ are
 * filled together and share their indexes, so one must not change without the other.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsSegmentedPicker.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

/// One segment: draws itself raised while checked.
class PickerSegmentButton final : public QAbstractButton {
public:
    PickerSegmentButton(const SettingsSegmentedPicker::Segment& segment, DesktopAppearance& appearance, QWidget* parent)
        : QAbstractButton(parent), symbol_(segment.symbol.value_or("")), appearance_(appearance) {
        setText(segment.text);
        setAccessibleName(segment.text);
        // A symbol hides the text, so the tooltip is where a mouse user can still read it.
        if (segment.symbol) setToolTip(segment.text);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setFont(SettingsDesignTokens::font(11.5, FontWeight::medium));
        // All segments have the same expanding policy, so the layout shares the width among them.
        // Three segments in a picker 200 wide get (200 - 2 * 2 - 2 * 2) / 3 = 64 each.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        // The inset keeps the raised shape off the widget's edge. In the 24-high picker, margins
        // of 2 leave a segment 20 high and this box 18 high, so the radius of half the height is 9
        // and the ends are full half circles.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            const bool dark = tokens.scheme() == ColorScheme::dark;
            // The shadow goes first so that the fill covers its inner part.
            paintSoftShadow(painter, box, box.height() / 2, QColor(0, 0, 0, dark ? 60 : 30), 2, {0, 0.5});
            painter.setPen(Qt::NoPen);
            painter.setBrush(dark ? QColor(255, 255, 255, 46) : QColor(255, 255, 255));
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        if (hasFocus()) {
            QPainterPath path;
            path.addRoundedRect(box, box.height() / 2, box.height() / 2);
            tokens.paintFocusRing(painter, path);
        }
        const QColor ink = tokens.color(isChecked() ? SettingsDesignRules::Palette::primaryText
                                                    : SettingsDesignRules::Palette::secondaryText);
        if (!symbol_.empty()) {
            const double side = 13;
            paintTintedSymbol(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), symbol_, ink);
            // The symbol stands in for the text, so the text below must not be drawn over it.
            return;
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
    }

private:
    // Empty when the segment shows its text.
    std::string symbol_;
    DesktopAppearance& appearance_;
};

}  // namespace

SettingsSegmentedPicker::SettingsSegmentedPicker(std::vector<Segment> segments, const QString& label, int width,
                                                 DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), options_(std::move(segments)), appearance_(appearance) {
    setAccessibleName(label);
    setFixedSize(width, 24);
    // The picker takes no focus itself; its segments do.
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (std::size_t i = 0; i < options_.size(); ++i) {
        auto* button = new PickerSegmentButton(options_[i], appearance_, this);
        // The handler listens to clicked, which setChecked() does not emit, so showing a value
        // from code never comes back as a user's choice. The index is captured by value because
        // the loop variable is gone by the time of the click.
        connect(button, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        row->addWidget(button);
        buttons_.push_back(button);
    }
    // The segments have no connection of their own: repainting the picker's area also repaints the
    // child widgets lying over it.
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void SettingsSegmentedPicker::setSelection(const std::string& value) {
    // Cleared first, so a value that matches no option leaves the selection empty and every button
    // unchecked.
    selection_.reset();
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const bool selected = options_[i].value == value;
        if (selected) selection_ = value;
        buttons_[i]->setChecked(selected);
    }
}

void SettingsSegmentedPicker::choose(std::size_t index) {
    const std::string value = options_[index].value;
    // Also repairs the button state: a click on the segment that is already checked has just
    // unchecked it, and this checks it again. It runs before the signal so that listeners already
    // see the new selection().
    setSelection(value);
    emit selectionChanged(value);
}

void SettingsSegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    // Other keys go to the base class, and an empty picker stops here because the clamp below
    // needs at least one option.
    if (step == 0 || options_.empty()) return QWidget::keyPressEvent(event);
    // Without a focused segment the step counts from the first one.
    std::size_t current = 0;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->hasFocus()) current = i;
    }
    // Signed arithmetic lets a step left of the first segment become -1 before it is clamped to 0.
    // With three segments, a step right from index 2 gives 3 and is clamped back to 2, so the
    // selection does not wrap around.
    const auto next = static_cast<std::size_t>(
        std::clamp(static_cast<long>(current) + step, 0L, static_cast<long>(options_.size()) - 1));
    // Focus moves along with the selection, since the next step starts from the focused segment.
    buttons_[next]->setFocus(Qt::TabFocusReason);
    choose(next);
}

void SettingsSegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsDesignTokens tokens(appearance_);
    // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tokens.color(SettingsDesignRules::Palette::navPillBorder), 1));
    painter.setBrush(tokens.color(SettingsDesignRules::Palette::navPillBackground));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

}  // namespace app
