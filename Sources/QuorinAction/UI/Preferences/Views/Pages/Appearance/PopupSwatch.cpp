/*
 * Shows the popup's real bar, inert, over a painted gradient band. The bar is given everything it
 * asks for locally: a panel that is no window, a look that answers for the desktop, a fixed list
 * of actions and, if the caller has none, a presenter. Writes of the look settings and changes of
 * the desktop appearance both end in rebind(), which binds the bar afresh, measures it through
 * place() and repaints the backdrop. The view, store and panel have to exist before the first
 * rebind().
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Appearance/PopupSwatch.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Core/Actions/Builtin/ClipboardActions.hpp"
#include "Core/Actions/Builtin/SearchAction.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/SettingBinding.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Views/PopupDesktopLook.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Model/PopupThemeSelection.hpp"

namespace app {

namespace {

/// The preview's bar lives in no panel: nothing here moves a window.
class SwatchPanel final : public PopupPanelPort {
public:
    // Only remembered, so the bar reads back the frame it last set itself.
    core::Rect frame() const override { return frame_; }
    void setFrame(const core::Rect& frame, bool) override { frame_ = frame; }
    bool isVisible() const override { return true; }
    void orderFrontWithoutActivation() override {}
    void orderOut() override {}
    void setAllowsKey(bool) override {}
    void makeKeyAndOrderFront() override {}
    void setPinBottomEdgeOnResize(bool) override {}
    bool pinsBottomEdgeOnResize() const override { return false; }
    void setReleasesBottomPinAfterGrowth(bool) override {}
    void setHorizontalAnchor(PopupHorizontalAnchor) override {}
    void setHeightCap(double) override {}
    void endUserDrag() override {}
    void setIgnoresMouseEvents(bool) override {}
    void setScreen(std::optional<std::size_t>, std::optional<core::Rect>) override {}
    // No screen lies behind the preview, so there is no visible frame to report; the two
    // conversions below return the point unchanged for the same reason.
    std::optional<core::Rect> screenVisibleFrame() const override { return std::nullopt; }
    core::Point contentToScreen(core::Point point) const override { return point; }
    core::Point screenToContent(core::Point point) const override { return point; }

private:
    core::Rect frame_;
};

/// The stops of the backdrop, light and dark.
constexpr double kSwatchStops[2][3][3] = {
    {{0.85, 0.82, 0.95}, {0.78, 0.82, 0.94}, {0.72, 0.8, 0.92}},
    {{0.2, 0.17, 0.34}, {0.13, 0.15, 0.28}, {0.09, 0.1, 0.2}},
};

}  // namespace

/// The Settings window's scheme stands for the system's: the stored colour mode decides over it.
class PopupSwatch::Look final : public PopupDesktopLook {
public:
    explicit Look(DesktopAppearance& appearance) : appearance_(appearance) {}
    bool isDark() const override { return appearance_.effectiveScheme() == ColorScheme::dark; }
    // Reported whatever the desktop's own setting is, while transparency below follows the
    // desktop.
    bool reduceMotion() const override { return true; }
    bool reduceTransparency() const override { return appearance_.reduceTransparency(); }

private:
    DesktopAppearance& appearance_;
};

// Used when the caller passes no presenter: titles and icons come straight from the action.
class PopupSwatch::Presenter final : public core::ActionPresenting {
public:
    std::string displayTitle(const core::Action& action) const override { return action.title(); }
    core::ActionIcon popupIcon(const core::Action& action) const override { return action.icon(); }
};

// The keys hold values of different types, so the generic lambda is instantiated per type and
// std::decay_t strips const from the default's type to name the matching SettingBinding. The
// returned vector owns the bindings: dropping it ends the callbacks. Each connection also ends
// with `receiver`.
std::vector<std::unique_ptr<SettingBindingBase>> followPopupLook(core::SettingsStore& settings, QObject* receiver,
                                                                 std::function<void()> onChange) {
    std::vector<std::unique_ptr<SettingBindingBase>> bindings;
    PopupThemeSelection::forEachKey([&](const auto& key) {
        auto binding = std::make_unique<SettingBinding<std::decay_t<decltype(key.defaultValue)>>>(settings, key);
        QObject::connect(binding.get(), &SettingBindingBase::changed, receiver, onChange);
        bindings.push_back(std::move(binding));
    });
    return bindings;
}

PopupSwatch::PopupSwatch(core::SettingsStore& settings, DesktopAppearance& appearance,
                         const core::ActionPresenting* presenter, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      appearance_(appearance),
      look_(std::make_shared<Look>(appearance)),
      store_(std::make_unique<PopupModeStore>()),
      panel_(std::make_unique<SwatchPanel>()) {
    setFixedHeight(bandHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Popup Preview"));
    // The bar is handed a plain pointer, so the fallback is kept in ownPresenter_ for as long as
    // the swatch needs it.
    if (!presenter) {
        ownPresenter_ = std::make_unique<Presenter>();
        presenter = ownPresenter_.get();
    }
    // The accent is a function, not a colour: it asks the appearance again at each call, so a
    // changed accent shows at the next drawing.
    root_ = new PopupRootView(PopupBarWidget::Environment{.presenter = presenter,
                                                          .measurer = std::make_shared<QtTextMeasurer>(),
                                                          .look = look_,
                                                          .customIconsDirectory = {},
                                                          .accent = [&appearance] { return appearance.controlAccent(); }},
                              &settings_, this);
    root_->setStatic(true);
    // Clicks pass through the bar to the swatch, so no previewed action can be run.
    root_->setAttribute(Qt::WA_TransparentForMouseEvents);
    store_->subBarAbove.set(true);
    actions_ = {std::make_shared<core::SearchAction>(settings_), std::make_shared<core::CopyAction>(),
                std::make_shared<core::CutAction>(), std::make_shared<core::PasteAction>()};
    // Connected only now because rebind() dereferences root_ and store_.
    bindings_ = followPopupLook(settings_, this, [this] { rebind(); });
    connect(&appearance_, &DesktopAppearance::changed, this, &PopupSwatch::rebind);
    rebind();
    // The first layout is not a change, so rebinds() starts counting after it.
    rebinds_ = 0;
}

// Defined here because Look and Presenter are complete only in this file, and the owning pointers
// need complete types to destroy them.
PopupSwatch::~PopupSwatch() = default;

// The stored colour mode is weighed against the scheme of the Settings window. paintEvent() picks
// its gradient by this answer.
bool PopupSwatch::isDark() const {
    return PopupThemeModel::effectiveScheme(settings_.get(core::SettingKeys::popupThemeColor()), look_->isDark()) ==
           PopupColorScheme::dark;
}

void PopupSwatch::rebind() {
    PopupShowing showing;
    showing.actions = actions_;
    showing.context.selection.text = "Quorin Action";
    showing.sessionID = "appearance-preview";
    showing.callbacks = std::make_shared<PopupBarCallbacks>();
    // Binding comes before place(), which reads the size the bar wants with the new settings.
    root_->bind(*panel_, *store_, showing);
    ++rebinds_;
    place();
    update();
}

void PopupSwatch::place() {
    const auto size = root_->fittingSize().value_or(core::Size{0, 0});
    const int width = static_cast<int>(std::ceil(size.width));
    const int height = static_cast<int>(std::ceil(size.height));
    // Centred across; the bar's shadow margin sits inside the top inset.
    root_->setGeometry((this->width() - width) / 2, topInset, width, height);
}

void PopupSwatch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void PopupSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border pen is 0.5 wide and centred on the path, so an inset of 0.25 keeps its outer half
    // inside the widget.
    const QRectF band = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(band, 14, 14);
    const auto& stops = kSwatchStops[isDark() ? 1 : 0];
    QLinearGradient gradient(band.topLeft(), band.bottomRight());
    // Dividing by 2.0 puts the stops at 0, 0.5 and 1; integer division would put the middle one at
    // 0.
    for (int i = 0; i < 3; ++i) gradient.setColorAt(i / 2.0, QColor::fromRgbF(stops[i][0], stops[i][1], stops[i][2]));
    painter.fillPath(shape, gradient);
    const SettingsDesignTokens tokens(appearance_);
    painter.setPen(QPen(tokens.color(SettingsDesignRules::Palette::sectionCardBorder), 0.5));
    painter.drawPath(shape);
}

}  // namespace app
