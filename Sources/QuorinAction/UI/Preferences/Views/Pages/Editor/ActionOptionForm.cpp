/*
 * Builds the rows that edit an action's options and keeps their widgets in step with a model per
 * row. ActionOptionForm walks the options in order and gives each either a SearchEngineOptionRow
 * or an OptionRowView. User edits go from the widget to the row's model, and refresh() then copies
 * the model's state back where the two may differ. The edit signals connected to text fields and
 * menus fire for user input only, so refresh() can't set off another write. The marks for a
 * missing option are set once, while the row is built.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionOptionForm.hpp"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"

namespace app {

namespace {

using EditorPalette = SettingsDesignRules::Palette;
constexpr SettingsColor kRequired = fixedColor(KitColor::fromHex(0xFF3B30));

// Gives nothing when the clipboard holds no text, such as an image alone, so the models can tell
// that case from a pasted string.
std::optional<std::string> clipboardText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

void putOnClipboard(const std::string& text) {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(editorview::qs(text));
}

/// The label column: the option's label, and "Required" while it is missing.
QWidget* labelGroup(const std::string& label, bool isMissing, QLabel*& required, DesktopAppearance& appearance,
                    QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(editorview::caption(editorview::qs(label), 12, EditorPalette::primaryText, appearance, group));
    // Handed back through the reference, so that a row can keep hold of the mark.
    required = editorview::caption(editorview::qs(core::L("Required")), 9.5, kRequired, appearance, group,
                                   FontWeight::semibold);
    // The label already has a parent here, so making it visible can't open it as a window of its
    // own.
    required->setVisible(isMissing);
    row->addWidget(required);
    return group;
}

// The custom context menu policy turns off Qt's stock menu. A field made here shows no menu until
// the caller connects customContextMenuRequested.
QLineEdit* lineEdit(const std::string& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(editorview::qs(placeholder));
    field->setAccessibleName(editorview::qs(placeholder));
    field->setMaximumWidth(200);
    field->setMinimumWidth(160);
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    return field;
}

}  // namespace

// Takes the finished control into its own layout, which also makes this widget the control's
// parent. Children paint over their parent, so the two-pixel margin is what keeps the outline
// visible around the control.
MissingFieldOutline::MissingFieldOutline(QWidget* control, bool isMissing, QWidget* parent)
    : QWidget(parent), missing_(isMissing) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(control);
    // Focus given to the wrapper lands on the control inside it.
    setFocusProxy(control);
}

void MissingFieldOutline::paintEvent(QPaintEvent*) {
    if (!missing_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same red as kRequired, here at 70 percent opacity. Change both together.
    QColor red(0xff, 0x3b, 0x30);
    red.setAlphaF(0.7f);
    painter.setPen(QPen(red, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the one-pixel pen on whole pixels. A widget 100 wide gets a path
    // from 0.5 to 99.5, whose stroke covers 0 to 1 and 99 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// Builds the widgets of one control kind and leaves the pointers of the other kinds null;
// refresh() tests those pointers to know what it has to update.
OptionRowView::OptionRowView(std::unique_ptr<OptionRowModel> model, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), appearance_(appearance) {
    // Read through model_, since the model parameter has been moved from by now.
    const auto& option = model_->option();
    // ActionOptionForm::row() finds the row by this name, so the prefix must stay the same in both
    // places.
    setObjectName(editorview::qs("option:" + option.identifier));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    row->addWidget(labelGroup(option.label, model_->isMissing(), required_, appearance_, this), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(8);
    const bool missing = model_->isMissing();
    switch (model_->control()) {
        case OptionRowModel::Control::text:
            row->addWidget(new MissingFieldOutline(makeField(false), missing, this));
            break;
        case OptionRowModel::Control::toggle: {
            toggle_ = new QuorinToggle(appearance_, this);
            toggle_->nameAfterRow(editorview::qs(option.label), {});
            // Set before the connection below, so showing the stored value can't come back as a
            // write.
            toggle_->showValue(model_->isOn());
            connect(toggle_, &QAbstractButton::toggled, this, [this](bool on) { model_->setOn(on); });
            row->addWidget(new MissingFieldOutline(toggle_, missing, this));
            break;
        }
        case OptionRowModel::Control::choice: {
            choices_ = new QComboBox(this);
            choices_->setAccessibleName(editorview::qs(option.label));
            // The label is what the user sees; the value travels as item data and is what gets
            // written.
            for (const auto& choice : model_->choices()) choices_->addItem(editorview::qs(choice.label), editorview::qs(choice.value));
            // findData() gives -1 for a stored value that is not among the choices, and the menu
            // then shows no selection instead of a wrong one.
            choices_->setCurrentIndex(choices_->findData(editorview::qs(model_->storedValue())));
            // activated reports only a pick by the user, so the setCurrentIndex() above writes
            // nothing.
            connect(choices_, &QComboBox::activated, this,
                    [this](int index) { model_->write(choices_->itemData(index).toString().toStdString()); });
            row->addWidget(new MissingFieldOutline(choices_, missing, this));
            break;
        }
        case OptionRowModel::Control::secret: {
            auto* column = new QVBoxLayout;
            column->setSpacing(2);
            auto* fieldRow = new QHBoxLayout;
            fieldRow->setSpacing(5);
            // The field has to exist before refresh() runs, because refresh() uses field_ without
            // a test once reveal_ is set.
            fieldRow->addWidget(new MissingFieldOutline(makeField(true), missing, this));
            reveal_ = new QToolButton(this);
            reveal_->setAutoRaise(true);
            reveal_->setFixedSize(18, 18);
            // The click changes only the model; refresh() then sets the echo mode, the symbol and
            // the tooltip from it.
            connect(reveal_, &QToolButton::clicked, this, [this] {
                model_->toggleSecretRevealed();
                refresh();
            });
            fieldRow->addWidget(reveal_);
            column->addLayout(fieldRow);
            secretError_ = editorview::caption({}, 9.5, kRequired, appearance_, this);
            secretError_->setAlignment(Qt::AlignRight);
            column->addWidget(secretError_);
            row->addLayout(column);
            break;
        }
    }
    // Finishes what the switch left open: the reveal button has no icon yet, and the error line is
    // still showing without text.
    refresh();
    // The reveal symbol is a pixmap with its colour painted in, so it must be drawn again when the
    // appearance changes.
    connect(&appearance_, &DesktopAppearance::changed, this, &OptionRowView::refresh);
}

OptionRowView::~OptionRowView() = default;

// Creates the row's text field, stores it in field_ and connects typing and the context menu to
// the model. A secret starts masked.
QWidget* OptionRowView::makeField(bool isSecret) {
    field_ = lineEdit(model_->option().label, this);
    field_->setText(editorview::qs(model_->storedValue()));
    if (isSecret) field_->setEchoMode(QLineEdit::Password);
    // textEdited stays silent on setText(), so the correction refresh() may make doesn't lead back
    // in here.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_->write(text.toStdString());
        refresh();
    });
    connect(field_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Built anew for each request so the entries fit the current value. popup() returns at
        // once, so the menu lives on after this handler and deletes itself when closed.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(editorview::qs(core::L("Paste")), this, &OptionRowView::paste);
        if (model_->offersClear()) {
            if (model_->offersCopy()) menu->addAction(editorview::qs(core::L("Copy")), this, &OptionRowView::copy);
            menu->addSeparator();
            menu->addAction(editorview::qs(core::L("Clear")), this, &OptionRowView::clear);
        }
        menu->popup(field_->mapToGlobal(at));
    });
    return field_;
}

// Asks the model what it offers without opening a menu. Paste is listed whatever the value is, and
// the separator is left out.
QStringList OptionRowView::contextMenuEntries() const {
    QStringList entries{editorview::qs(core::L("Paste"))};
    if (model_->offersCopy()) entries << editorview::qs(core::L("Copy"));
    if (model_->offersClear()) entries << editorview::qs(core::L("Clear"));
    return entries;
}

void OptionRowView::paste() {
    // A clipboard without text is passed on as an empty optional; what that does to the value is
    // the model's decision.
    model_->paste(clipboardText());
    refresh();
}

void OptionRowView::copy() {
    // Tested first because putOnClipboard() clears the clipboard: with nothing to copy, its
    // contents stay as they were.
    if (const auto text = model_->copyText()) putOnClipboard(*text);
}

void OptionRowView::clear() {
    model_->clear();
    refresh();
}

// Brings the text field, the reveal button and the error line in line with the model. The field is
// rewritten only if its text differs, since setText() drops the undo history and moves the cursor,
// which would disturb ordinary typing. The switch and the choice menu are not touched here.
void OptionRowView::refresh() {
    if (field_ && field_->text().toStdString() != model_->storedValue()) {
        // A refused secret goes back to what is still stored.
        const auto cursor = field_->cursorPosition();
        field_->setText(editorview::qs(model_->storedValue()));
        // setText() leaves the cursor at the end, so the old position is put back, cut to the new
        // length. A cursor at 6 in a text that shrinks to 4 characters ends up at 4.
        field_->setCursorPosition(std::min<int>(cursor, static_cast<int>(field_->text().size())));
    }
    if (reveal_) {
        const bool revealed = model_->isSecretRevealed();
        field_->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
        // 32 device pixels at a ratio of 2 make a 16-pixel symbol, and the 14-pixel drawing below
        // sits in it with one pixel free on each side.
        QPixmap symbol(32, 32);
        symbol.setDevicePixelRatio(2);
        // A new pixmap has undefined contents, so it is cleared before painting.
        symbol.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the icon.
            QPainter painter(&symbol);
            paintTintedSymbol(painter, QRectF(1, 1, 14, 14), revealed ? "eye.slash" : "eye",
                              SettingsDesignTokens(appearance_).color(EditorPalette::secondaryText));
        }
        reveal_->setIcon(QIcon(symbol));
        // Names what the next click does, not the present state: a revealed secret offers "Hide
        // Secret".
        const auto help = editorview::qs(core::L(revealed ? "Hide Secret" : "Show Secret"));
        reveal_->setToolTip(help);
        reveal_->setAccessibleName(help);
    }
    if (secretError_) {
        const auto& error = model_->secretError();
        secretError_->setText(error ? editorview::qs(*error) : QString());
        // Hidden without an error, so the empty line takes no room under the field.
        secretError_->setVisible(error.has_value());
    }
}

SearchEngineOptionRow::SearchEngineOptionRow(std::unique_ptr<SearchEngineRowModel> model, DesktopAppearance& appearance,
                                             QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(editorview::qs("option:" + model_->option().identifier));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    // labelGroup() needs somewhere to store the mark, but this row keeps no pointer to it.
    QLabel* required = nullptr;
    top->addWidget(labelGroup(model_->option().label, model_->isMissing(), required, appearance, this));
    top->addStretch(1);
    engines_ = new QComboBox(this);
    engines_->setAccessibleName(editorview::qs(model_->option().label));
    engines_->setMaximumWidth(200);
    for (const auto& [id, name] : SearchEngineRowModel::pickerEntries()) engines_->addItem(editorview::qs(name), editorview::qs(id));
    // The item data carries the engine's id to the model. The refresh() after it shows or hides
    // the template field, as the pick may have switched to or from the custom entry.
    connect(engines_, &QComboBox::activated, this, [this](int index) {
        model_->selectPickerEntry(engines_->itemData(index).toString().toStdString());
        refresh();
    });
    top->addWidget(new MissingFieldOutline(engines_, model_->isMissing(), this));
    column->addLayout(top);
    template_ = new QLineEdit(this);
    template_->setPlaceholderText(editorview::qs(SearchEngineRowModel::templatePlaceholder()));
    template_->setAccessibleName(editorview::qs(core::L("Search URL Template")));
    template_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    template_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Typing goes straight to the model with no refresh(), so the text and cursor stay as the user
    // has them.
    connect(template_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->editTemplate(text.toStdString()); });
    connect(template_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(editorview::qs(core::L("Paste")), this, [this] {
            model_->paste(clipboardText());
            refresh();
        });
        if (model_->offersCopy()) {
            menu->addAction(editorview::qs(core::L("Copy")), this, [this] { putOnClipboard(model_->customTemplate()); });
            menu->addSeparator();
            menu->addAction(editorview::qs(core::L("Clear")), this, [this] {
                model_->clear();
                refresh();
            });
        }
        menu->popup(template_->mapToGlobal(at));
    });
    // The outline is kept rather than the bare field, so that hiding it takes the field along.
    templateRow_ = new MissingFieldOutline(template_, model_->isMissing(), this);
    column->addWidget(templateRow_);
    refresh();
}

SearchEngineOptionRow::~SearchEngineOptionRow() = default;

// Selects the model's engine, shows the template only while it is custom, and rewrites the
// template text only when it differs. Setting the menu's index here doesn't emit activated, so no
// new pick reaches the model.
void SearchEngineOptionRow::refresh() {
    engines_->setCurrentIndex(engines_->findData(editorview::qs(model_->pickerSelectionID())));
    templateRow_->setVisible(model_->isCustom());
    if (template_->text().toStdString() != model_->customTemplate()) template_->setText(editorview::qs(model_->customTemplate()));
}

ActionOptionForm::ActionOptionForm(const std::string& actionID, const std::vector<core::ExtensionOption>& options,
                                   core::ActionOptionReading& reader, core::ActionOptionWriting& writer,
                                   const std::set<std::string>& missingOptionIDs, DesktopAppearance& appearance,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const auto& option : options) {
        const bool missing = missingOptionIDs.contains(option.identifier);
        // The action's id counts as well as the option, so the same option can get a plain row
        // under another action.
        if (OptionRowModel::isSearchEngineRow(actionID, option)) {
            // Each row is a direct child of the form, which deletes it and lets row() find it.
            column->addWidget(new SearchEngineOptionRow(
                std::make_unique<SearchEngineRowModel>(actionID, option, reader, writer, missing), appearance, this));
        } else {
            column->addWidget(new OptionRowView(
                std::make_unique<OptionRowModel>(actionID, option, reader, writer, missing), appearance, this));
        }
    }
}

QWidget* ActionOptionForm::row(const std::string& optionID) const {
    // Looks at direct children only, so a widget nested inside a row can't be returned in its
    // place.
    return findChild<QWidget*>(editorview::qs("option:" + optionID), Qt::FindDirectChildrenOnly);
}

}  // namespace app
