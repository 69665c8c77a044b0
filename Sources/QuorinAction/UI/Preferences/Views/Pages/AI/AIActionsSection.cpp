/*
 * Shows the AI presets as a reorderable list, with a reset button above and a row for adding a
 * preset below. The rows are made from a copy of the manager's list, and user actions never edit
 * that copy: resetting, moving and switching go to the manager, while opening and adding go to the
 * router. When the settings watch reports a change, refresh takes a new copy and hands its ids to
 * the rows. Control names built from preset ids let the keyboard focus survive that step.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIActionsSection.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "Core/System/Localization.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSection.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/ReorderableRows.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsChevronButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AISettingsWatch.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

namespace app {

namespace {

/// The title and the prompt of a preset, on two lines, the prompt cut at the end; the whole
/// rectangle opens the preset's page.
class PresetLabelButton final : public QAbstractButton {
public:
    // Title and prompt are copied and there is no setter, so an edited preset shows only through a
    // newly made button.
    PresetLabelButton(const AIActionPreset& preset, DesktopAppearance& appearance, QWidget* parent)
        : QAbstractButton(parent), title_(QString::fromStdString(preset.title)), prompt_(QString::fromStdString(preset.prompt)), appearance_(appearance) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(QString::fromStdString(core::L("Edit Action Prompt")));
        // The texts are painted by hand and never set as the button's own text, so accessibility
        // has to be given them separately.
        setAccessibleName(title_);
        setAccessibleDescription(prompt_);
    }

    // The height of 34 fits the two painted lines: the title covers y 1 to 18 and the prompt y 19
    // to 33.
    QSize sizeHint() const override { return {120, 34}; }
    QSize minimumSizeHint() const override { return {40, 34}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Colours are looked up at each paint and not kept, so a repaint is enough to pick up a
        // changed appearance.
        const SettingsDesignTokens tokens(appearance_);
        // Dimmed with the section while AI is off, as the row's switch is.
        if (!isEnabled()) painter.setOpacity(0.4);
        else if (isDown()) painter.setOpacity(0.7);
        const double width = width_();
        const QFont titleFont = SettingsDesignTokens::font(13, FontWeight::medium);
        const QFont promptFont = SettingsDesignTokens::captionFont();
        painter.setFont(titleFont);
        painter.setPen(tokens.color(QuorinSettingsMetrics::textPrimary));
        painter.drawText(QRectF(0, 1, width, 17), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(titleFont).elidedText(title_, Qt::ElideRight, width));
        painter.setFont(promptFont);
        painter.setPen(tokens.color(QuorinSettingsMetrics::textSecondary));
        // One line of the prompt: its line breaks read as spaces.
        const QString line = QString(prompt_).replace('\n', ' ');
        painter.drawText(QRectF(0, 19, width, 14), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(promptFont).elidedText(line, Qt::ElideRight, width));
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(-2, 0, 2, 0), 6, 6);
            tokens.paintFocusRing(painter, ring);
        }
    }

private:
    // Keeps 8 points free at the right end, so a width of 120 leaves 112 for text. Below 8 the
    // result is 0, never negative.
    double width_() const { return std::max(0.0, static_cast<double>(width()) - 8); }

    QString title_;
    QString prompt_;
    DesktopAppearance& appearance_;
};

/// A symbol in the desktop's accent, as decoration beside a text.
class AccentSymbol final : public QWidget {
public:
    AccentSymbol(std::string symbol, DesktopAppearance& appearance, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), appearance_(appearance) {
        setFixedSize(16, 16);
        // Clicks pass through to the widget beneath, so the symbol does not block the row it
        // decorates.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Uses the same opacity as a disabled preset label, so the whole section dims evenly.
        if (!isEnabled()) painter.setOpacity(0.4);
        paintTintedSymbol(painter, QRectF(rect()), symbol_, SettingsDesignTokens(appearance_).accent());
    }

private:
    std::string symbol_;
    DesktopAppearance& appearance_;
};

}  // namespace

// Builds the header, the footer, the list and the add row, then connects the watch and fills the
// list. The manager, the router and the appearance are kept by reference and must outlive the
// section; the watch is used only for the connection.
AIActionsSection::AIActionsSection(AIServiceManager& manager, SettingsRouter& router, AISettingsWatch& watch,
                                   DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), manager_(manager), router_(router), appearance_(appearance) {
    setObjectName("AIActionsSection");
    auto* header = new QWidget;
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    auto* title = new KitLabel(QString::fromStdString(core::L("AI Actions")), SettingsDesignTokens::font(QuorinSettingsMetrics::sectionTitleFont),
                               QuorinSettingsMetrics::textTertiary, appearance_, header);
    title->setHeading(true);
    headerLine->addWidget(title);
    headerLine->addStretch(1);
    reset_ = new QuorinButton(QString::fromStdString(core::L("Reset Defaults")), QuorinButton::ControlSize::mini, appearance_, header);
    reset_->setAccessibleName(QString::fromStdString(core::L("Reset Defaults")));
    // Only the manager is changed here; the rows follow when the watch reports it.
    connect(reset_, &QAbstractButton::clicked, this, [this] { manager_.resetPresetsToDefault(); });
    headerLine->addWidget(reset_);

    auto* footer = new KitLabel(QString::fromStdString(core::L("These appear inside the AI Tools group in the popup bar. Drag to reorder.")),
                                SettingsDesignTokens::captionFont(), QuorinSettingsMetrics::textSecondary, appearance_);
    footer->setWordWrap(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new QuorinSection(header, footer, appearance_, this);
    column->addWidget(section);

    // The list works with ids alone and gets three callbacks: one makes the row for an id, one
    // gives its title, and one passes a finished move to the manager. The first two search shown_,
    // so it must already hold the matching presets when ids are set. An unknown id yields no row.
    rows_ = new ReorderableRows(
        [this](const std::string& id) -> QWidget* {
            for (const auto& preset : shown_) {
                if (preset.id == id) return makeRow(preset);
            }
            return nullptr;
        },
        [this](const std::string& id) {
            for (const auto& preset : shown_) {
                if (preset.id == id) return QString::fromStdString(preset.title);
            }
            // An id without a preset is named by the id itself, so there is still some text to
            // use.
            return QString::fromStdString(id);
        },
        [this](const std::string& id, int gap) { manager_.movePreset(id, gap); }, appearance_);
    section->addRow(rows_);

    auto* addContent = new QWidget;
    auto* addLine = new QHBoxLayout(addContent);
    addLine->setContentsMargins(0, 0, 0, 0);
    addLine->setSpacing(6);
    addLine->addWidget(new AccentSymbol("plus.circle", appearance_, addContent));
    auto* addLabel = new KitLabel(QString::fromStdString(core::L("Add Custom AI Action")), SettingsDesignTokens::font(13),
                                  SystemColor::accent, appearance_, addContent);
    addLine->addWidget(addLabel);
    addLine->addStretch(1);
    add_ = new SettingsDisclosureRow(addContent, QString::fromStdString(core::L("Add Custom AI Action")),
                                     [this] { router_.push(SettingsPage::aiNewPreset()); });
    section->addRow(add_);

    connect(&watch, &AISettingsWatch::changed, this, &AIActionsSection::refresh);
    // The signal only tells of later changes, so the first fill is done by hand. It comes last
    // because refresh uses rows_.
    refresh();
}

// Lays out one preset as label, switch and chevron. The handlers capture copies, not the
// reference, because refresh replaces the list this preset comes from. For an id "x" the label is
// named "AIPresetEdit:x", a name that is the same in a remade row.
QWidget* AIActionsSection::makeRow(const AIActionPreset& preset) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString("AIPresetRow:" + preset.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    // Shared by the label and the chevron, so both open the same page.
    const auto open = [this, id = preset.id] { router_.push(SettingsPage::aiPreset(id)); };

    auto* label = new PresetLabelButton(preset, appearance_, row);
    label->setObjectName(QString::fromStdString("AIPresetEdit:" + preset.id));
    connect(label, &QAbstractButton::clicked, this, open);
    // The stretch gives the label all spare width, which keeps the switch and the chevron at the
    // right edge.
    line->addWidget(label, 1);

    auto* toggle = new QuorinToggle(appearance_, row);
    toggle->setObjectName(QString::fromStdString("AIPresetSwitch:" + preset.id));
    // The stored value is shown before toggled is connected, so filling in the switch cannot write
    // to the manager.
    toggle->showValue(preset.isEnabled);
    toggle->setAccessibleName(QString::fromStdString(core::L("Enable ") + preset.title));
    // Sends back the whole preset as it was when the row was made, with only the enabled flag
    // changed. A row must therefore not outlive an edit of its preset, or the switch would restore
    // the old title and prompt.
    connect(toggle, &QAbstractButton::toggled, this, [this, preset](bool on) {
        auto changed = preset;
        changed.isEnabled = on;
        manager_.updatePreset(changed);
    });
    line->addWidget(toggle);

    auto* chevron = new SettingsChevronButton(appearance_, row);
    chevron->setObjectName(QString::fromStdString("AIPresetOpen:" + preset.id));
    chevron->setAccessibleName(QString::fromStdString(core::L("Edit ") + preset.title));
    connect(chevron, &QAbstractButton::clicked, this, open);
    line->addWidget(chevron);
    return row;
}

void AIActionsSection::refresh() {
    // Comes before the early return, so turning AI on or off takes effect even when the presets
    // are the same. Disabling the section also disables its child controls.
    setEnabled(manager_.isAIEnabled());
    auto presets = manager_.presets();
    // An unchanged list keeps its rows, and with them focus and any press in progress. While there
    // are no rows the shortcut is not taken, so equal empty lists still go through.
    if (presets == shown_ && !rows_->ids().empty()) return;
    // Rebuilding the rows drops the keyboard focus: it goes back to the same control of the
    // same preset.
    QString focused;
    // The name is kept instead of the pointer, because the focused control may be gone once the
    // rows are remade. Focus outside the rows, such as on the reset button, is left alone.
    if (auto* widget = QApplication::focusWidget(); widget && rows_->isAncestorOf(widget)) focused = widget->objectName();
    // Must happen before setIds, as the row callbacks look the ids up in shown_.
    shown_ = std::move(presets);
    std::vector<std::string> ids;
    for (const auto& preset : shown_) ids.push_back(preset.id);
    rows_->setIds(std::move(ids));
    if (!focused.isEmpty()) {
        // If the preset was removed, no control has that name and the focus is not set here.
        if (auto* widget = rows_->findChild<QWidget*>(focused)) widget->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace app
