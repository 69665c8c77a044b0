/*
 * Builds the popup's appearance settings as three cards and a reset button, and shows the stored
 * values in them. A control writes its value to services_.settings, directly or through
 * PopupThemeSelection, and leaves the other controls alone. followPopupLook() is given
 * showSettings() as its callback, and that method reads the settings back into the controls. The
 * cards must be built before showSettings() can run, as it uses their controls without null
 * checks. The contextual actions menu stands apart: it is filled from the settings each time it
 * opens.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Appearance/AppearancePage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include "Core/Actions/ActionCustomizationManager.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/SettingBinding.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsSegmentedPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsToggleRow.hpp"
#include "QuorinAction/UI/Preferences/Model/PopupThemeSelection.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Appearance/PopupSwatch.hpp"

namespace app {

namespace {

using core::SettingKeys;

QString localized(std::string_view english) { return QString::fromStdString(core::L(english)); }

// Turns options into picker segments in their given order. With symbols set, an option without an
// icon is left out; otherwise each option is kept and its icon is dropped, so the picker gets
// labels alone.
std::vector<SettingsSegmentedPicker::Segment> segmentsOf(const std::vector<PopupThemeSelection::Option>& options,
                                                         bool symbols) {
    std::vector<SettingsSegmentedPicker::Segment> segments;
    for (const auto& option : options) {
        if (symbols && !option.icon) continue;  // an option without a symbol has no segment
        segments.push_back({option.value, localized(option.label), symbols ? option.icon : std::nullopt});
    }
    return segments;
}

/// The small "i" beside a control's title: a click shows what the control does.
class InfoButton final : public QAbstractButton {
public:
    InfoButton(const QString& title, const QString& info, QWidget* parent = nullptr) : QAbstractButton(parent), info_(info) {
        setToolTip(title);
        setAccessibleName(title);
        setAccessibleDescription(info);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(16, 16);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // Hovering shows only the title; the click shows the longer text. It goes into markup
            // because Qt wraps rich-text tool tips, and toHtmlEscaped() keeps characters such as &
            // and < literal. The tip is anchored at the middle of the button's top edge.
            QToolTip::showText(mapToGlobal(QPoint(width() / 2, 0)), QStringLiteral("<p style='max-width:240px'>") +
                                                                        info_.toHtmlEscaped() + QStringLiteral("</p>"),
                               this);
        });
    }

protected:
    // QAbstractButton leaves paintEvent() pure virtual, so the button has to draw itself. The
    // colour is read from the palette at each paint and so follows a palette change. The inset of
    // 2 on each side of the 16 by 16 button leaves 12 by 12 for the symbol.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::PlaceholderText);
        ink.setAlphaF(0.7);
        paintTintedSymbol(painter, QRectF(rect()).adjusted(2, 2, -2, -2), "info.circle.fill", ink);
    }

private:
    QString info_;
};

// The stretch takes the spare width and pushes the control to the right edge, while the fixed 12
// keeps a gap when there is no width to spare. The row is returned without a parent, for the
// card's addRow().
QWidget* controlRow(const QString& title, const QString& info, QWidget* control, DesktopAppearance& appearance) {
    auto* row = new QWidget;
    row->setMinimumHeight(34);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(8);
    layout->addWidget(new KitLabel(title, SettingsDesignTokens::font(13), SettingsDesignRules::Palette::primaryText, appearance));
    layout->addWidget(new InfoButton(title, info));
    layout->addStretch(1);
    layout->addSpacing(12);
    layout->addWidget(control);
    return row;
}

}  // namespace

PopupThemeSelector::PopupThemeSelector(PreferencesServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(themeCard());
    column->addWidget(positionCard());
    column->addWidget(behaviorCard());
    column->addWidget(resetRow());
    bindings_ = followPopupLook(services_.settings, this, [this] { showSettings(); });
    showSettings();
}

PopupThemeSelector::~PopupThemeSelector() = default;

QWidget* PopupThemeSelector::themeCard() {
    auto& appearance = *services_.appearance;
    auto& settings = services_.settings;
    auto* card = new SettingsCard(std::string("Theme & Style"), std::nullopt, appearance);
    auto* preview = new QWidget;
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(14, 8, 14, 8);
    swatch_ = new PopupSwatch(settings, appearance, services_.customizations);
    previewLayout->addWidget(swatch_);
    card->addRow(preview);
    card->addDivider();
    theme_ = new SettingsSegmentedPicker(segmentsOf(PopupThemeSelection::themeOptions(), false), localized("Popup Theme"),
                                         200, appearance);
    // The theme is written through setThemeSelection() and read back through themeSelection(), not
    // through one settings key like the colour mode below, so the two calls have to stay a
    // matching pair.
    connect(theme_, &SettingsSegmentedPicker::selectionChanged, this,
            [this](const std::string& value) { PopupThemeSelection::setThemeSelection(services_.settings, value); });
    card->addRow(controlRow(localized("Popup Theme"),
                            localized("Classic is a solid, opaque card. Glass blurs and tints what sits behind the popup."),
                            theme_, appearance));
    card->addDivider();
    colorMode_ = new SettingsSegmentedPicker(segmentsOf(PopupThemeSelection::appearanceOptions(), true),
                                             localized("Color Mode"), 200, appearance);
    connect(colorMode_, &SettingsSegmentedPicker::selectionChanged, this,
            [this](const std::string& value) { services_.settings.set(SettingKeys::popupThemeColor(), value); });
    card->addRow(controlRow(localized("Color Mode"),
                            localized("Follow the system appearance, or pin the popup to light or dark regardless of the desktop."),
                            colorMode_, appearance));
    return card;
}

QWidget* PopupThemeSelector::positionCard() {
    auto& appearance = *services_.appearance;
    auto* card = new SettingsCard(std::string("Position & Sizing"), std::nullopt, appearance);
    alignment_ = new SettingsSegmentedPicker(segmentsOf(PopupThemeSelection::alignmentOptions(), true),
                                             localized("Horizontal Position"), 170, appearance);
    connect(alignment_, &SettingsSegmentedPicker::selectionChanged, this,
            [this](const std::string& value) { services_.settings.set(SettingKeys::popupAlignment(), value); });
    card->addRow(new SettingsRow(SettingsRowContent("Horizontal Position"), alignment_, false, appearance));
    card->addDivider();
    vertical_ = new SettingsSegmentedPicker(segmentsOf(PopupThemeSelection::verticalPositionOptions(), false),
                                            localized("Vertical Position"), 170, appearance);
    connect(vertical_, &SettingsSegmentedPicker::selectionChanged, this,
            [this](const std::string& value) { services_.settings.set(SettingKeys::popupVerticalPosition(), value); });
    card->addRow(new SettingsRow(SettingsRowContent("Vertical Position"), vertical_, false, appearance));
    card->addDivider();
    auto* scaleBox = new QWidget;
    // The slider's 110, 8 of spacing and the label's 52 make 170, the width of the two pickers
    // above. The fixed label width also keeps the slider still when the text changes length.
    scaleBox->setFixedSize(170, 24);
    auto* scaleRow = new QHBoxLayout(scaleBox);
    scaleRow->setContentsMargins(0, 0, 0, 0);
    scaleRow->setSpacing(8);
    scale_ = new QSlider(Qt::Horizontal);
    scale_->setRange(1, 5);
    scale_->setSingleStep(1);
    scale_->setPageStep(1);
    scale_->setFixedWidth(110);
    scale_->setAccessibleName(localized("Popup Scale"));
    // Runs during a drag as well, since slider tracking is on by default. sliderLevel() turns the
    // position into the level to store, and the comparison skips the write when that level is
    // already stored.
    connect(scale_, &QSlider::valueChanged, this, [this](int position) {
        const auto level = PopupThemeSelection::sliderLevel(position);
        if (level != services_.settings.get(SettingKeys::popupScale())) services_.settings.set(SettingKeys::popupScale(), level);
    });
    scaleLabel_ = new KitLabel({}, SettingsDesignTokens::font(12, FontWeight::medium), SettingsDesignRules::Palette::secondaryText,
                               appearance);
    scaleLabel_->setFixedWidth(52);
    scaleLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scaleRow->addWidget(scale_);
    scaleRow->addWidget(scaleLabel_);
    card->addRow(new SettingsRow(SettingsRowContent("Popup Scale"), scaleBox, false, appearance));
    return card;
}

QWidget* PopupThemeSelector::behaviorCard() {
    auto& appearance = *services_.appearance;
    auto* card = new SettingsCard(std::string("Behavior"), std::nullopt, appearance);
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    configure_ = new SettingsControlButton("slider.horizontal.3", {},
                                           SettingsControlButton::Look(SettingsControlShape::Form::circle, std::nullopt, true, true),
                                           appearance);
    configure_->setToolTip(localized("Configure Contextual Actions"));
    configure_->setAccessibleName(configure_->toolTip());
    connect(configure_, &QAbstractButton::clicked, this, &PopupThemeSelector::openContextualMenu);
    row->addWidget(configure_);
    contextual_ = new SettingsToggleRow(
        SettingsRowContent("Contextual Actions", std::string("Show relevant actions first based on what you select.")),
        services_.settings.get(SettingKeys::contextualActionsEnabled()), appearance);
    // The row's own switch sits in the trailing stack after the configure button.
    connect(contextual_, &SettingsToggleRow::toggled, this,
            [this](bool on) { services_.settings.set(SettingKeys::contextualActionsEnabled(), on); });
    card->addRow(contextual_);
    // trailing has to go into the toggle row's own layout, so the switch is looked up there.
    // Inserting at its index moves the switch one place on: if it is at 2, trailing takes 2 and
    // the switch becomes 3. indexOf() gives -1 when the layout doesn't hold the switch directly,
    // and then nothing is inserted.
    if (auto* layout = qobject_cast<QBoxLayout*>(contextual_->layout())) {
        const int at = layout->indexOf(&contextual_->toggle());
        if (at >= 0) layout->insertWidget(at, trailing);
    }
    return card;
}

QWidget* PopupThemeSelector::resetRow() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 2, 0, 0);
    row->addStretch(1);
    reset_ = new SettingsControlButton({}, localized("Reset"),
                                       SettingsControlButton::Look(SettingsControlShape::Form::capsule, std::nullopt, true, true),
                                       *services_.appearance);
    reset_->setFont(SettingsDesignTokens::font(11.5, FontWeight::medium));
    // Only the settings are reset here; the controls are brought up to date by showSettings(),
    // which also disables this button once isAllDefault() holds.
    connect(reset_, &QAbstractButton::clicked, this, [this] { PopupThemeSelection::resetToDefaults(services_.settings); });
    row->addWidget(reset_);
    return box;
}

// Copies the stored settings into the controls. It may be reached from a control's own write, so
// it must not write settings itself.
void PopupThemeSelector::showSettings() {
    auto& settings = services_.settings;
    theme_->setSelection(PopupThemeSelection::themeSelection(settings));
    colorMode_->setSelection(settings.get(SettingKeys::popupThemeColor()));
    alignment_->setSelection(settings.get(SettingKeys::popupAlignment()));
    vertical_->setSelection(settings.get(SettingKeys::popupVerticalPosition()));
    const auto level = settings.get(SettingKeys::popupScale());
    {
        // Without the blocker, setValue() could emit valueChanged, whose handler writes
        // popupScale, and a read would turn into a write. The slider also clamps to 1 to 5: a
        // position of 7 would show as 5, and the stored level would still stay as it is. Only
        // signals are held back, so the slider redraws as usual.
        const QSignalBlocker quiet(scale_);
        scale_->setValue(static_cast<int>(PopupThemeSelection::sliderLevel(static_cast<double>(level))));
    }
    scaleLabel_->setText(QString::fromStdString(PopupThemeSelection::scaleLabel(level)));
    scale_->setAccessibleDescription(scaleLabel_->text());
    const bool contextual = settings.get(SettingKeys::contextualActionsEnabled());
    contextual_->setOn(contextual);
    // While contextual actions are off the menu can't be opened from the button, but the stored
    // set of disabled ids is left as it is.
    configure_->setEnabled(contextual);
    reset_->setEnabled(!PopupThemeSelection::isAllDefault(settings));
}

// Builds a new menu on each click, so it lists the actions and disabled ids as they are at that
// moment. popup() returns at once, which is why the menu lives on the heap and WA_DeleteOnClose
// removes it when it closes.
void PopupThemeSelector::openContextualMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto disabled = services_.settings.get(SettingKeys::disabledContextualActionIDs());
    // An empty actions function counts as an empty list and leads to the placeholder entry below.
    for (const auto& action : services_.actions ? services_.actions() : core::ActionList{}) {
        if (!action->contextualTriggerDescription()) continue;
        auto* item = menu->addAction(QString::fromStdString(action->title()));
        item->setCheckable(true);
        // The setting holds the ids that are off, so an action it doesn't name is ticked. This
        // comes before connect(), so filling the menu writes nothing.
        item->setChecked(!disabled.contains(action->id()));
        connect(item, &QAction::toggled, this, [this, id = action->id()](bool on) {
            // Read again instead of using the copy taken when the menu opened, so changes made
            // since then aren't overwritten. With {a, b} stored, ticking a leaves {b}, and
            // unticking c then gives {b, c}.
            auto ids = services_.settings.get(SettingKeys::disabledContextualActionIDs());
            if (on) {
                ids.erase(id);
            } else {
                ids.insert(id);
            }
            services_.settings.set(SettingKeys::disabledContextualActionIDs(), ids);
        });
    }
    if (menu->isEmpty()) menu->addAction(localized("No contextual actions"))->setEnabled(false);
    // popup() expects screen coordinates; the point is the button's bottom left corner, so the
    // menu opens beneath it.
    menu->popup(configure_->mapToGlobal(QPoint(0, configure_->height())));
}

// The selector is created without a parent and joins the page through addPart(). Reading and
// writing the settings stays inside the selector.
AppearancePage::AppearancePage(PreferencesServices& services, QWidget* parent)
    : SystemPageFrame(parent), selector_(new PopupThemeSelector(services)) {
    setObjectName(QStringLiteral("appearancePage"));
    addPart(selector_);
}

}  // namespace app
