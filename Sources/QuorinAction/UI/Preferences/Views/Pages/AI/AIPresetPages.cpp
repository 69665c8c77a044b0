/*
 * Builds the two pages that edit and add an AI action around the same pair of text fields. Every
 * edit goes from the fields into the page's editor or form object, which then tells whether the
 * Save or Add button may be pressed. Saving, adding and a confirmed delete also go through that
 * object, and the page closes after them only when it reports success. Closing means popping the
 * router, and both pages first check that they are still the current page, so a repeated or late
 * request cannot pop a different one.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIPresetPages.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

namespace app {

namespace {

/// Grows with its text from four to twelve lines, then scrolls.
class PromptEdit final : public QPlainTextEdit {
public:
    explicit PromptEdit(QWidget* parent) : QPlainTextEdit(parent) {
        // Tab moves on to the next control instead of typing a tab character, so the keyboard can
        // leave the field.
        setTabChangesFocus(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { fit(); });
        // This also covers a paragraph that wraps onto another line, which changes the height but
        // not the block count.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
        fit();
    }

private:
    void fit() {
        const double lineHeight = QFontMetricsF(font()).lineSpacing();
        // QPlainTextEdit's document layout gives its height in lines, not pixels, so it can be
        // clamped to 4 to 12 directly. With a line spacing of 17, 7 lines give 119 pixels; 20
        // lines are held at 12 and give 204, both before the frame is added.
        const double lines = std::clamp(document()->documentLayout()->documentSize().height(), 4.0, 12.0);
        // The frame and the document margin each count twice, for top and bottom. Without them the
        // text area would be shorter than the lines it is meant to show.
        const int frame = 2 * frameWidth() + static_cast<int>(document()->documentMargin() * 2);
        setFixedHeight(static_cast<int>(std::ceil(lines * lineHeight)) + frame);
    }
};

/// The footer's row of buttons, centred, 12 apart.
QHBoxLayout* footerLine(QWidget* footer) {
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    return line;
}

/// Escape runs `cancel`, Return or Enter (with Ctrl in the prompt, where Return breaks the
/// line) runs `submit`, anywhere in the page.
void bindPageKeys(QWidget* page, const std::function<void()>& cancel, const std::function<void()>& submit) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    // The shortcut works while the page or one of its children has the focus, so the same key
    // elsewhere in the window is left alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, page, cancel);
    // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut. Plain
    // Return is not bound here: the title field reports it through AIPromptFields::submitted.
    for (const auto& key : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, page);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, page, submit);
    }
}

// Fills `page` edge to edge with one editor page made of the content and the footer. It installs
// the layout of `page`, so it is to be called once for each page.
QWidget* pageFrame(QWidget* page, QWidget* content, QWidget* footer) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* editor = new SettingsEditorPage(content, footer);
    column->addWidget(editor);
    return editor;
}

}  // namespace

AIPromptFields::AIPromptFields(const QString& titlePlaceholder, const QString& promptPlaceholder,
                               DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The card of the appearance fields' kind.
    auto* card = new SettingsCard(std::nullopt, std::nullopt, appearance);
    const QFont subheadline = SettingsDesignTokens::font(12);

    auto* titleRow = new QWidget;
    auto* titleLine = new QHBoxLayout(titleRow);
    titleLine->setContentsMargins(12, 8, 12, 8);
    titleLine->setSpacing(12);
    titleLine->addWidget(new KitLabel(QString::fromStdString(core::L("Action Title")), subheadline, QuorinSettingsMetrics::textPrimary,
                                      appearance, titleRow));
    titleLine->addStretch(1);
    title_ = new QLineEdit(titleRow);
    title_->setObjectName("AIPresetTitle");
    title_->setAccessibleName(QString::fromStdString(core::L("Action Title")));
    title_->setPlaceholderText(titlePlaceholder);
    title_->setMaximumWidth(260);
    title_->setMinimumWidth(200);
    titleLine->addWidget(title_);
    card->addRow(titleRow);
    card->addDivider(12);

    auto* promptRow = new QWidget;
    auto* promptColumn = new QVBoxLayout(promptRow);
    promptColumn->setContentsMargins(12, 10, 12, 10);
    promptColumn->setSpacing(6);
    promptColumn->addWidget(new KitLabel(QString::fromStdString(core::L("Prompt Instruction")), subheadline,
                                         QuorinSettingsMetrics::textPrimary, appearance, promptRow));
    prompt_ = new PromptEdit(promptRow);
    prompt_->setObjectName("AIPresetPrompt");
    prompt_->setAccessibleName(QString::fromStdString(core::L("Prompt Instruction")));
    prompt_->setPlaceholderText(promptPlaceholder);
    promptColumn->addWidget(prompt_);
    card->addRow(promptRow);
    column->addWidget(card);

    auto* note = new KitLabel(QString::fromStdString(core::L("The selected text is appended to the instruction when the action runs.")),
                              SettingsDesignTokens::captionFont(), QuorinSettingsMetrics::textSecondary, appearance, this);
    note->setWordWrap(true);
    note->setContentsMargins(4, 0, 0, 0);
    column->addWidget(note);

    // A change in either field sends both texts, so the receiver can store the pair without asking
    // the fields.
    const auto report = [this] { emit edited(title_->text().toStdString(), prompt_->toPlainText().toStdString()); };
    connect(title_, &QLineEdit::textChanged, this, report);
    connect(prompt_, &QPlainTextEdit::textChanged, this, report);
    connect(title_, &QLineEdit::returnPressed, this, &AIPromptFields::submitted);
}

// Both setters go through textChanged, so this emits edited() just as typing does. When both texts
// change, the first signal carries the new title with the old prompt.
void AIPromptFields::setTexts(const std::string& title, const std::string& prompt) {
    title_->setText(QString::fromStdString(title));
    prompt_->setPlainText(QString::fromStdString(prompt));
}

AIPresetPage::AIPresetPage(AIServiceManager& manager, SettingsRouter& router, std::string presetID,
                           DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), router_(router), editor_(manager, std::move(presetID)) {
    // The id is read from the editor because the parameter was moved into it in the initialiser
    // list.
    setObjectName(QString::fromStdString("SettingsPage:aiPreset:" + editor_.presetID()));
    // Must run before hasContent() is asked. With nothing to edit, build() is skipped and fields_
    // and the buttons stay null, so updateFooter() must not be called on such a page.
    editor_.load();
    // Nothing to edit: an empty page that closes itself as it shows.
    if (editor_.hasContent()) build(appearance);
}

void AIPresetPage::build(DesktopAppearance& appearance) {
    fields_ = new AIPromptFields(QString::fromStdString(core::L("Title")), QString::fromStdString(core::L("Prompt instruction...")), appearance);
    // Must come before the connection below. Setting the title emits edited() while the prompt
    // field is still empty; if that reached the editor it would clear editor_.prompt, which
    // setTexts() holds by reference and has yet to show.
    fields_->setTexts(editor_.title, editor_.prompt);
    connect(fields_, &AIPromptFields::edited, this, [this](const std::string& title, const std::string& prompt) {
        editor_.title = title;
        editor_.prompt = prompt;
        updateFooter();
    });
    connect(fields_, &AIPromptFields::submitted, this, &AIPresetPage::save);

    auto* footer = new QWidget;
    auto* line = footerLine(footer);
    // The three delete buttons exist just for a custom action. updateFooter() takes a null delete_
    // as the sign that there are none.
    if (editor_.isCustom()) {
        delete_ = new QuorinButton(QString::fromStdString(core::L("Delete Action…")), QuorinButton::ControlSize::small, appearance, footer);
        delete_->setObjectName("AIPresetDelete");
        keep_ = new QuorinButton(QString::fromStdString(core::L("Cancel")), QuorinButton::ControlSize::small, appearance, footer);
        keep_->setObjectName("AIPresetKeep");
        confirmDelete_ = new QuorinButton(QString::fromStdString(core::L("Delete")), QuorinButton::ControlSize::regular, appearance, footer);
        confirmDelete_->setObjectName("AIPresetConfirmDelete");
        confirmDelete_->setTint(SettingsDesignRules::Palette::glassButtonRed);
        // The first press deletes nothing: it puts the editor into its confirming state, and
        // updateFooter() swaps this button for Cancel and Delete. The focus moves after the swap,
        // because keep_ is hidden until then. It goes to Cancel, so pressing the same key again
        // does not delete.
        connect(delete_, &QAbstractButton::clicked, this, [this] {
            editor_.askToDelete();
            updateFooter();
            keep_->setFocus();
        });
        // Undoes the question in the same order: state, buttons, then focus back to the button
        // that has just reappeared.
        connect(keep_, &QAbstractButton::clicked, this, [this] {
            editor_.cancelDelete();
            updateFooter();
            delete_->setFocus();
        });
        connect(confirmDelete_, &QAbstractButton::clicked, this, [this] {
            if (editor_.confirmDelete()) close();
        });
        line->addWidget(delete_);
        line->addWidget(keep_);
        line->addWidget(confirmDelete_);
    }
    // The stretch keeps the delete buttons at the left and pushes Cancel and Save to the right.
    line->addStretch(1);
    cancel_ = new QuorinButton(QString::fromStdString(core::L("Cancel")), QuorinButton::ControlSize::small, appearance, footer);
    cancel_->setObjectName("AIPresetCancel");
    save_ = new QuorinButton(QString::fromStdString(core::L("Save")), QuorinButton::ControlSize::regular, appearance, footer);
    save_->setObjectName("AIPresetSave");
    connect(cancel_, &QAbstractButton::clicked, this, &AIPresetPage::close);
    connect(save_, &QAbstractButton::clicked, this, &AIPresetPage::save);
    line->addWidget(cancel_);
    line->addWidget(save_);
    pageFrame(this, fields_, footer);
    bindPageKeys(this, [this] { close(); }, [this] { save(); });
    // Brings the buttons in line with the loaded texts before the page is first shown; until here
    // the confirming pair has not been hidden.
    updateFooter();
}

// Derives the whole footer from the editor's state, so it has to run after each change to the
// texts or to the delete question. The delete button and the confirming pair are never shown
// together.
void AIPresetPage::updateFooter() {
    save_->setEnabled(editor_.canSave());
    if (!delete_) return;
    const bool confirming = editor_.isConfirmingDelete();
    delete_->setVisible(!confirming);
    keep_->setVisible(confirming);
    confirmDelete_->setVisible(confirming);
}

// Reached from the Save button, Return in the title and Ctrl+Return. The key paths do not look at
// whether the button is enabled, so the editor's answer decides; on false the page stays open with
// the texts as typed.
void AIPresetPage::save() {
    if (editor_.save()) close();
}

void AIPresetPage::close() {
    // Cancel, Escape, a save, a delete and the timer in showEvent() can all ask to close; after
    // the first pop the others end here.
    if (closing_) return;
    // Only while this page is still the one on top: a late close must not take another page.
    if (router_.currentPage() != SettingsPage::aiPreset(editor_.presetID())) return;
    // Set before the pop, so a call that comes back into this page during the navigation returns
    // at the first check.
    closing_ = true;
    router_.pop();
}

void AIPresetPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page with content needs nothing more. For an empty one the timer is tied to this object,
    // so it does not fire once the page is destroyed. Showing the page twice queues two timers,
    // and the checks in close() make the second harmless.
    if (editor_.hasContent()) return;
    // After the navigation that showed this page has finished.
    QTimer::singleShot(0, this, [this] { close(); });
}

AINewPresetPage::AINewPresetPage(AIServiceManager& manager, SettingsRouter& router, DesktopAppearance& appearance,
                                 QWidget* parent)
    : QWidget(parent), router_(router), form_(manager) {
    setObjectName("SettingsPage:aiNewPreset");
    fields_ = new AIPromptFields(QString::fromStdString(core::L("e.g. Simplify")), QString::fromStdString(core::L("e.g. Rewrite text using simple 5th-grade vocabulary")),
                                 appearance);
    auto* footer = new QWidget;
    auto* line = footerLine(footer);
    line->addStretch(1);
    cancel_ = new QuorinButton(QString::fromStdString(core::L("Cancel")), QuorinButton::ControlSize::small, appearance, footer);
    cancel_->setObjectName("AINewPresetCancel");
    add_ = new QuorinButton(QString::fromStdString(core::L("Add Action")), QuorinButton::ControlSize::regular, appearance, footer);
    add_->setObjectName("AINewPresetAdd");
    // The fields start empty and emit nothing until they are edited, so the first state has to be
    // set by hand.
    add_->setEnabled(false);
    line->addWidget(cancel_);
    line->addWidget(add_);
    connect(fields_, &AIPromptFields::edited, this, [this](const std::string& title, const std::string& prompt) {
        form_.title = title;
        form_.prompt = prompt;
        add_->setEnabled(form_.canAdd());
    });
    connect(fields_, &AIPromptFields::submitted, this, &AINewPresetPage::add);
    // Shared by the Cancel button and Escape. There is no closing flag here; the comparison with
    // the router's current page is what stops a second pop.
    const auto close = [this] {
        if (router_.currentPage() == SettingsPage::aiNewPreset()) router_.pop();
    };
    connect(cancel_, &QAbstractButton::clicked, this, close);
    connect(add_, &QAbstractButton::clicked, this, &AINewPresetPage::add);
    pageFrame(this, fields_, footer);
    bindPageKeys(this, close, [this] { add(); });
}

void AINewPresetPage::add() {
    // Once added, the page is on its way out: a second Return adds nothing.
    if (router_.currentPage() != SettingsPage::aiNewPreset()) return;
    // Ctrl+Return and Return in the title come here even while the Add button is disabled, so the
    // form decides. If it refuses, the page stays open and keeps what was typed.
    if (form_.add()) router_.pop();
}

}  // namespace app
