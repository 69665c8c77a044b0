/*
 * Shows and edits the AI provider settings: a provider picker and, when a local server is in use,
 * its type, endpoint, model and the error of the last model listing. Input goes from the widgets
 * to the form; values come back through refresh(), run on each change the watch reports, and
 * through showListing(), which the form also calls when a listing changes. A typed endpoint takes
 * a longer path: the form checks it, and the result is accepted, refused or held in
 * pendingConfirmation_ until the user answers. While that notice is open, refresh() leaves the
 * typed endpoint alone.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIProviderSection.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSection.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AISettingsWatch.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

namespace app {

namespace {

/// The model list's refresh button: the circular-arrows symbol, a turning arc while a listing
/// runs (and then it cannot be pressed).
class RefreshButton final : public QAbstractButton {
public:
    explicit RefreshButton(DesktopAppearance& appearance, QWidget* parent) : QAbstractButton(parent), appearance_(appearance) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(28, 28);
        // A step of 30 degrees every 60 ms makes 12 steps, so one full turn takes 720 ms.
        timer_.setInterval(60);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

    void setBusy(bool busy) {
        // showListing() calls this on every refresh. Without the early return, each call during a
        // listing would restart the timer's interval and make the arc stutter.
        if (busy == busy_) return;
        busy_ = busy;
        setEnabled(!busy);
        busy ? timer_.start() : timer_.stop();
        update();
    }
    bool isBusy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        // 7 pixels off each side of the 28 pixel button leave a 14 by 14 box for the symbol or the
        // arc.
        const QRectF box = QRectF(rect()).adjusted(7, 7, -7, -7);
        const QColor ink = tokens.color(QuorinSettingsMetrics::textSecondary);
        if (busy_) {
            painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise when positive. The
            // minus sign makes the arc turn clockwise: angle_ 30 starts it at -480, and it spans
            // 270 degrees, three quarters of the circle.
            painter.drawArc(box, -angle_ * 16, 270 * 16);
        } else {
            // Being disabled without being busy happens when the whole section is disabled, which
            // refresh() does while AI is off.
            painter.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.4);
            paintTintedSymbol(painter, box, "arrow.triangle.2.circlepath", ink);
        }
        if (hasFocus()) {
            QPainterPath ring;
            ring.addEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
            tokens.paintFocusRing(painter, ring);
        }
    }

private:
    DesktopAppearance& appearance_;
    QTimer timer_;
    bool busy_ = false;
    int angle_ = 0;
};

QLineEdit* textField(const QString& accessibleName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(accessibleName);
    field->setClearButtonEnabled(false);
    field->setMinimumWidth(240);
    return field;
}

/// A title on the left, the controls on the right, as the kit's rows are laid out.
QHBoxLayout* labelledLine(const QString& title, DesktopAppearance& appearance, QWidget* parent) {
    // The layout has no parent yet, so the caller must attach it with setLayout() or addLayout().
    // The label is already a child of `parent`.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new KitLabel(title, SettingsDesignTokens::font(13), QuorinSettingsMetrics::textPrimary, appearance, parent));
    line->addStretch(1);
    return line;
}

}  // namespace

AIProviderSection::AIProviderSection(std::unique_ptr<AIProviderForm> form, AISettingsWatch& watch,
                                     DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), form_(std::move(form)), appearance_(appearance) {
    setObjectName("AIProviderSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new QuorinSection(core::L("Provider Settings"), std::nullopt, appearance_, this);
    column->addWidget(section);

    // Provider.
    std::vector<QuorinPickerOption> providers;
    for (const auto& choice : form_->availableProviders()) providers.push_back({choice.id, choice.title});
    // The picker gets its selection on creation, before the signal is connected, so building the
    // section does not choose a provider.
    provider_ = new QuorinPicker(providers, form_->activeProviderRaw(), appearance_);
    provider_->setAccessibleName(QString::fromStdString(core::L("Select a Provider")));
    connect(provider_, &QuorinPicker::selectionChanged, this, [this](const std::string& raw) { form_->chooseProvider(raw); });
    {
        auto* row = new QWidget;
        auto* line = labelledLine(QString::fromStdString(core::L("Select a Provider")), appearance_, row);
        line->addWidget(provider_);
        row->setLayout(line);
        section->addRow(row);
    }

    // The local server: type, endpoint, model.
    localBlock_ = new QWidget;
    auto* local = new QVBoxLayout(localBlock_);
    local->setContentsMargins(0, 0, 0, 0);
    local->setSpacing(10);

    std::vector<QuorinPickerOption> presets;
    for (const auto preset : kAllLocalLLMPresets) presets.push_back({std::string(toRaw(preset)), displayName(preset)});
    preset_ = new QuorinPicker(presets, std::string(toRaw(form_->preset())), appearance_);
    preset_->setAccessibleName(QString::fromStdString(core::L("Server Type")));
    // The lambda uses endpointNotice_, which is created further down. That works because the
    // member is read when a type is picked, not when the connection is made.
    connect(preset_, &QuorinPicker::selectionChanged, this, [this](const std::string& raw) {
        // A raw value that matches no preset leaves the form unchanged.
        if (const auto preset = core::fromRaw<LocalLLMPreset>(raw)) form_->choosePreset(*preset);
        // A new endpoint replaces what was typed and refused.
        endpointNotice_->hide();
        pendingConfirmation_.reset();
    });
    auto* presetLine = labelledLine(QString::fromStdString(core::L("Server Type")), appearance_, localBlock_);
    presetLine->addWidget(preset_);
    local->addLayout(presetLine);

    endpoint_ = textField(QString::fromStdString(core::L("Server Endpoint")), localBlock_);
    // editingFinished comes on Return or when the field loses the focus, so a half-typed address
    // is not checked at every key.
    connect(endpoint_, &QLineEdit::editingFinished, this, &AIProviderSection::commitEndpoint);
    auto* endpointLine = labelledLine(QString::fromStdString(core::L("Server Endpoint")), appearance_, localBlock_);
    endpointLine->addWidget(endpoint_, 2);
    local->addLayout(endpointLine);

    endpointNotice_ = new QWidget(localBlock_);
    endpointNotice_->setObjectName("AIEndpointNotice");
    auto* notice = new QVBoxLayout(endpointNotice_);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(6);
    endpointMessage_ = new SettingsInlineError(QString(), endpointNotice_);
    notice->addWidget(endpointMessage_);
    confirmButtons_ = new QWidget(endpointNotice_);
    auto* buttons = new QHBoxLayout(confirmButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    auto* keep = new QuorinButton(QString::fromStdString(core::L("Cancel")), QuorinButton::ControlSize::small, appearance_, confirmButtons_);
    confirm_ = new QuorinButton(QString::fromStdString(core::L("Send Unencrypted")), QuorinButton::ControlSize::small, appearance_, confirmButtons_);
    confirm_->setProminent(true);
    confirm_->setTint(SettingsDesignRules::Palette::glassButtonRed);
    buttons->addWidget(keep);
    buttons->addWidget(confirm_);
    notice->addWidget(confirmButtons_);
    endpointNotice_->hide();
    local->addWidget(endpointNotice_);
    // Cancel gives up the typed address: the question is dropped and the field goes back to the
    // endpoint the form still holds.
    connect(keep, &QAbstractButton::clicked, this, [this] {
        pendingConfirmation_.reset();
        endpointNotice_->hide();
        endpoint_->setText(QString::fromStdString(form_->endpoint()));
    });
    // pendingConfirmation_ feeds both the form and the field, so it is reset after those two
    // steps. The field then shows the endpoint as the check returned it, which is what was
    // confirmed.
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        if (!pendingConfirmation_) return;
        form_->confirmUnencrypted(*pendingConfirmation_);
        endpoint_->setText(QString::fromStdString(pendingConfirmation_->endpoint));
        pendingConfirmation_.reset();
        endpointNotice_->hide();
    });

    // The picker starts without options; showListing() fills it through the refresh() at the end
    // of this constructor.
    model_ = new QuorinPicker({}, form_->model(), appearance_);
    model_->setAccessibleName(QString::fromStdString(core::L("Model")));
    // The list is asked for only when the user opens it (or presses refresh).
    connect(model_, &QuorinPicker::menuAboutToOpen, this, [this] {
        // Opening the menu again during a running listing starts no second one. The refresh button
        // needs no such test, as it is disabled while busy.
        if (!form_->listing().isFetching) form_->fetchLocalModels();
    });
    connect(model_, &QuorinPicker::selectionChanged, this, [this](const std::string& id) { form_->chooseModel(id); });
    refresh_ = new RefreshButton(appearance_, localBlock_);
    refresh_->setToolTip(QString::fromStdString(core::L("Fetch loaded models from local server")));
    refresh_->setAccessibleName(QString::fromStdString(core::L("Fetch loaded models from local server")));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { form_->fetchLocalModels(); });
    auto* modelLine = labelledLine(QString::fromStdString(core::L("Model")), appearance_, localBlock_);
    modelLine->addWidget(model_);
    modelLine->addWidget(refresh_);
    local->addLayout(modelLine);

    customModelRow_ = new QWidget(localBlock_);
    customModel_ = textField(QString::fromStdString(core::L("Custom Model Name")), customModelRow_);
    customModel_->setPlaceholderText(QString::fromStdString(core::L("e.g. qwen2.5-coder-7b-instruct")));
    // textEdited reports typing but not setText(), so the value that refresh() writes into the
    // field is not sent back to the form.
    connect(customModel_, &QLineEdit::textEdited, this, [this](const QString& text) { form_->setCustomModelName(text.toStdString()); });
    auto* customLine = labelledLine(QString::fromStdString(core::L("Custom Model Name")), appearance_, customModelRow_);
    customLine->addWidget(customModel_, 2);
    customModelRow_->setLayout(customLine);
    local->addWidget(customModelRow_);

    statusRow_ = new QWidget(localBlock_);
    statusRow_->setObjectName("AIModelListingStatus");
    auto* status = new QHBoxLayout(statusRow_);
    status->setContentsMargins(0, 2, 0, 2);
    status->setSpacing(4);
    status->addWidget(new KitLabel(QString::fromStdString(core::L("Status:")), SettingsDesignTokens::captionFont(),
                                   QuorinSettingsMetrics::textSecondary, appearance_, statusRow_));
    statusError_ = new KitLabel(QString(), SettingsDesignTokens::captionFont(), fixedColor(0.90, 0.22, 0.20), appearance_, statusRow_);
    statusError_->setWordWrap(true);
    status->addWidget(statusError_, 1);
    local->addWidget(statusRow_);

    section->addRow(localBlock_);

    // The callback captures this section, so the destructor has to remove it.
    form_->setOnListingChanged([this] { showListing(); });
    connect(&watch, &AISettingsWatch::changed, this, &AIProviderSection::refresh);
    // Must stay last: it touches nearly every widget made above, and through showListing() also
    // the refresh button and the status row.
    refresh();
}

// Clears the callback while the section is still whole, so nothing the form does during its own
// teardown can call showListing() on a section that is half destroyed.
AIProviderSection::~AIProviderSection() { form_->setOnListingChanged(nullptr); }

QString AIProviderSection::statusText() const { return statusError_->text(); }

QString AIProviderSection::endpointNoticeText() const { return endpointMessage_->message(); }

// Copies the form's state into the widgets. It can run at any moment, even while the user is
// typing, so the two text fields are overwritten under conditions.
void AIProviderSection::refresh() {
    // Disabling the section disables all its children too, but Qt keeps the refresh button's own
    // busy state apart, so turning AI on again during a listing does not make it pressable.
    setEnabled(form_->isAIEnabled());
    provider_->setSelection(form_->activeProviderRaw());
    localBlock_->setVisible(form_->showsLocalServer());
    preset_->setSelection(std::string(toRaw(form_->preset())));
    endpoint_->setPlaceholderText(QString::fromStdString(defaultBaseURL(form_->preset())));
    // The stored endpoint replaces the text only when the user is neither in the field nor facing
    // a notice about it; otherwise an unrelated settings change would wipe a refused address
    // before it could be corrected. isHidden() is used because isVisible() would also be false
    // whenever the page itself is not on screen.
    if (!endpoint_->hasFocus() && endpointNotice_->isHidden()) endpoint_->setText(QString::fromStdString(form_->endpoint()));
    customModelRow_->setVisible(form_->showsCustomModelName());
    // Each typed character goes to the form and may come back as a change, so the field is left
    // alone while it has the focus; setText() would move the cursor to the end.
    if (!customModel_->hasFocus()) customModel_->setText(QString::fromStdString(form_->customModelName()));
    showListing();
}

// Runs from refresh() and from the form's callback, and rebuilds the whole list each time.
void AIProviderSection::showListing() {
    std::vector<QuorinPickerOption> options;
    for (const auto& id : form_->resolvedLocalModels()) options.push_back({id, AIProviderForm::modelDisplayName(id)});
    // Added last on every call, so the menu has one entry even when the form resolves no models.
    options.push_back({"custom", core::L("Custom…")});
    model_->setOptions(std::move(options));
    // Set after the options, since it refers to one of them by its id.
    model_->setSelection(form_->model());
    // The cast relies on the constructor creating refresh_ as a RefreshButton. qobject_cast is no
    // choice here, as that class has no Q_OBJECT.
    static_cast<RefreshButton*>(refresh_)->setBusy(form_->listing().isFetching);
    const auto& error = form_->listing().error;
    statusError_->setText(error ? QString::fromStdString(*error) : QString());
    // The row stands for an error alone: when the form holds none, it disappears.
    statusRow_->setVisible(error.has_value());
}

void AIProviderSection::commitEndpoint() {
    const auto text = endpoint_->text().toStdString();
    // The field can report the same text again while the question is open, for instance on a
    // second Return. The pending question then stays as it is instead of being checked and asked
    // anew. Checked endpoints are compared, not raw texts, so another spelling that checks to the
    // same endpoint counts as the same.
    if (pendingConfirmation_ && pendingConfirmation_->endpoint == AIEndpointRule::check(text, {}).endpoint) return;
    showEndpointCheck(form_->commitEndpoint(text));
}

void AIProviderSection::showEndpointCheck(const AIEndpointRule::Check& check) {
    using V = AIEndpointRule::Verdict;
    // Each new result replaces an older question. The value is set again below just for
    // needsConfirmation, so a refused or accepted address leaves nothing for the confirm button to
    // send.
    pendingConfirmation_.reset();
    if (check.verdict == V::accepted) {
        endpointNotice_->hide();
        // Writes back the endpoint as the check returned it, which may differ from what was typed.
        endpoint_->setText(QString::fromStdString(check.endpoint));
        return;
    }
    endpointMessage_->setMessage(QString::fromStdString(check.message));
    // A refused address shows the message alone, with the typed text left in the field for
    // correction. One that needs confirmation also gets the two buttons, and the check is kept for
    // the confirm handler.
    confirmButtons_->setVisible(check.verdict == V::needsConfirmation);
    if (check.verdict == V::needsConfirmation) pendingConfirmation_ = check;
    endpointNotice_->show();
}

}  // namespace app
