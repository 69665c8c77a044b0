/*
 * Lets the user compose a custom action and stores it on confirmation. All input lives in form_:
 * the appearance block reads and writes it through callbacks, and each field of the kind blocks
 * copies its text or switch into it on change. The blocks for all four kinds exist from the start,
 * and refresh shows the one for the current kind, keeps the two replace switches equal and enables
 * the Add button. addAction then turns the form into an action under a new id, saves it and leaves
 * the page, while Cancel only leaves.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/NewCustomAction/NewCustomActionPage.hpp"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/System/UUID.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionAppearance.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionAppearanceFields.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"

namespace app {

namespace {

using Kind = NewCustomActionForm::Kind;

std::string kindValue(Kind kind) {
    switch (kind) {
    case Kind::openURL: return "openURL";
    case Kind::textSnippet: return "textSnippet";
    case Kind::shellScript: return "shellScript";
    case Kind::javaScript: return "javaScript";
    }
    // Reached only for a value outside the four enumerators; it falls back to the same kind as
    // kindOf does.
    return "openURL";
}

// The inverse of kindValue, found by trying each kind, so the strings are spelled in one place
// only. Text that matches none, including empty text, gives openURL.
Kind kindOf(const std::string& value) {
    for (const auto kind : {Kind::openURL, Kind::textSnippet, Kind::shellScript, Kind::javaScript}) {
        if (kindValue(kind) == value) return kind;
    }
    return Kind::openURL;
}

/// The help texts mark their placeholders with double asterisks; the label shows them bold.
QString boldMarked(const QString& text) {
    QString html;
    bool bold = false;
    // Splitting keeps empty parts, so parts alternate strictly between plain and bold, starting
    // with plain. "Use **{text}** or" gives "Use ", "{text}" and " or", of which only the second
    // is bold. A marker without its partner makes the rest of the text bold.
    for (const auto& part : text.split("**")) {
        // Each part is escaped before the tags go around it, so a "<" or "&" in a translated text
        // shows as typed and only the added tags act as markup.
        html += bold ? "<b>" + part.toHtmlEscaped() + "</b>" : part.toHtmlEscaped();
        bold = !bold;
    }
    return html;
}

}  // namespace

NewCustomActionPage::NewCustomActionPage(const std::optional<std::string>& kind, PreferencesServices& services,
                                         PackagesAndRulesServices& packages, SettingsRouter& router,
                                         UnifiedIconProvider& icons, CustomIconManager& customIcons,
                                         DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), form_(NewCustomActionForm::forKind(kind)), services_(services), packages_(packages), router_(router) {
    setObjectName("SettingsPage:newCustomAction");
    setAccessibleName(tr("New Custom Action"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QuorinSettingsPage(this);
    outer->addWidget(page);

    // The shared appearance block: it holds nothing itself, the form keeps the three values.
    appearanceFields_ = new ActionAppearanceFields(
        ActionAppearanceFields::Fields{
            .title = {[this] { return form_.title; },
                      [this](const std::string& title) {
                          // The title goes through refresh because the Add button depends on
                          // canAdd. The setters for the icon symbol and display mode only store
                          // their value.
                          form_.title = title;
                          refresh();
                      }},
            .displayTextFallback = tr("Custom Action").toStdString(),
            .iconSymbol = {[this] { return form_.iconSymbol; }, [this](const std::string& symbol) { form_.iconSymbol = symbol; }},
            .initialIconSymbol = "plus",
            .baseIcon = std::nullopt,
            .displayMode = {[this] { return form_.displayMode; },
                            [this](int mode) { form_.displayMode = mode == ActionAppearance::textMode ? 1 : 0; }},
        },
        icons, customIcons, appearance);
    auto* appearanceCard = new InsetGroupCard(appearance);
    appearanceCard->addContent(appearanceFields_);
    page->addPart(appearanceCard);

    auto* logic = new QWidget;
    auto* logicLayout = new QVBoxLayout(logic);
    logicLayout->setContentsMargins(0, 0, 0, 0);
    logicLayout->setSpacing(6);
    auto* caption = new KitLabel(tr("EXECUTION LOGIC"), SettingsDesignTokens::font(10, FontWeight::semibold),
                                 SettingsDesignRules::Palette::secondaryText, appearance);
    caption->setContentsMargins(4, 0, 0, 0);
    logicLayout->addWidget(caption);
    auto* logicCard = new InsetGroupCard(appearance);
    logicCard->addContent(kindFields(appearance));
    logicLayout->addWidget(logicCard);
    page->addPart(logic);

    // The first callback is Cancel, which pops the page and saves nothing; the second is the
    // confirm button, kept in add_ so that refresh can enable or disable it.
    auto footer = PageParts::formFooter(tr("Add Action"), appearance, [this] { router_.pop(); }, [this] { addAction(); }, this);
    add_ = footer.confirm;
    page->addPart(footer.row);
    // Needed once after everything is built: until now all kind blocks count as visible and the
    // Add button has not been matched to the form.
    refresh();
}

QPlainTextEdit* NewCustomActionPage::editor(const std::string& text, int height, const QString& name) {
    auto* edit = new QPlainTextEdit(QString::fromStdString(text));
    edit->setObjectName(name);
    edit->setAccessibleName(name);
    edit->setFixedHeight(height);
    // Tab moves on to the next field instead of typing a tab character, so the keyboard can leave
    // the editor.
    edit->setTabChangesFocus(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    edit->setFont(mono);
    return edit;
}

QWidget* NewCustomActionPage::kindFields(DesktopAppearance& appearance) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With a locked kind no picker is made and kindPicker_ stays null, which setKind checks for.
    // The field blocks below are built in either case.
    if (!form_.locksKind) {
        auto* row = new QWidget(box);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 8, 12, 8);
        rowLayout->addWidget(new KitLabel(tr("Type"), SettingsDesignTokens::font(13), SettingsDesignRules::Palette::primaryText,
                                          appearance, row));
        rowLayout->addStretch(1);
        kindPicker_ = new QuorinPicker({{kindValue(Kind::openURL), tr("Open URL").toStdString()},
                                        {kindValue(Kind::textSnippet), tr("Text Snippet").toStdString()},
                                        {kindValue(Kind::shellScript), tr("Shell Script").toStdString()},
                                        {kindValue(Kind::javaScript), tr("JavaScript").toStdString()}},
                                       kindValue(form_.kind), appearance, row);
        kindPicker_->setObjectName("Type");
        kindPicker_->setAccessibleName(tr("Type"));
        // The picker speaks in strings, so its value is turned back into a kind first. setKind
        // then finds the picker already on that value and does not set it again.
        connect(kindPicker_, &QuorinPicker::selectionChanged, this, [this](const std::string& value) { setKind(kindOf(value)); });
        rowLayout->addWidget(kindPicker_);
        layout->addWidget(row);
        layout->addWidget(new SettingsDivider(appearance, {.insetLeading = 12, .insetTrailing = 12}, box));
    }

    // One block of fields per kind; only the chosen kind's shows, the others keep their text.
    const auto page = [&](std::initializer_list<QWidget*> widgets) {
        auto* fields = new QWidget;
        auto* fieldsLayout = new QVBoxLayout(fields);
        fieldsLayout->setContentsMargins(12, 10, 12, 10);
        fieldsLayout->setSpacing(6);
        for (auto* widget : widgets) fieldsLayout->addWidget(widget);
        layout->addWidget(fields);
        // The position in fields_ is what refresh compares with the numeric value of the kind. The
        // page calls below must therefore keep the order of the enumerators, counted from 0: URL,
        // snippet, shell, JavaScript. A block added in the wrong place would show for another
        // kind.
        fields_.push_back(fields);
    };
    const auto caption = [&](const QString& text) {
        return new KitLabel(text, SettingsDesignTokens::captionFont(), SettingsDesignRules::Palette::secondaryText, appearance);
    };
    const auto help = [&](const QString& text) {
        return PageParts::text(boldMarked(text), SettingsDesignTokens::font(10), SettingsDesignRules::Palette::secondaryText,
                               appearance);
    };
    const auto toggle = [&](const QString& text, bool on, std::function<void(bool)> set) {
        // A check box reads "&" as the mark of its shortcut letter; the text shows it as typed.
        auto* check = new QCheckBox(QString(text).replace('&', "&&"));
        // Screen readers get the text without the doubled "&".
        check->setAccessibleName(text);
        // The state is set before the signal is connected, so building the page does not call the
        // setter or run refresh halfway through.
        check->setChecked(on);
        connect(check, &QCheckBox::toggled, this, [set = std::move(set)](bool value) { set(value); });
        return check;
    };

    auto* url = new QLineEdit(QString::fromStdString(form_.urlTemplate));
    url->setObjectName("URL Template");
    url->setAccessibleName(tr("URL Template"));
    url->setPlaceholderText(NewCustomActionForm::sampleURLTemplate);
    connect(url, &QLineEdit::textChanged, this, [this](const QString& text) { form_.urlTemplate = text.toStdString(); });
    const auto placeholderHelp = tr("Use **{text}** or **{selection}** as a placeholder for the selected text.");
    page({caption(tr("URL Template")), url, help(placeholderHelp)});

    auto* snippet = editor(form_.snippetTemplate, 90, tr("Snippet Template"));
    // The lambda can hold the plain editor pointer because it runs only on that editor's own
    // signal, while the editor is alive.
    connect(snippet, &QPlainTextEdit::textChanged, this, [this, snippet] { form_.snippetTemplate = snippet->toPlainText().toStdString(); });
    page({caption(tr("Snippet Template")), snippet, help(placeholderHelp)});

    auto* shell = editor(form_.shellScript, 110, tr("Shell Script (Zsh)"));
    connect(shell, &QPlainTextEdit::textChanged, this, [this, shell] { form_.shellScript = shell->toPlainText().toStdString(); });
    // This switch and the one in the JavaScript block write the same form value. Each calls
    // refresh so that the other, hidden one follows.
    shellReplaces_ = toggle(tr("Replace selected text with output"), form_.replaceSelection, [this](bool on) {
        form_.replaceSelection = on;
        refresh();
    });
    page({caption(tr("Shell Script (Zsh)")), shell, shellReplaces_, help(tr("Use **$VELLOQ_TEXT** for the selected text."))});

    auto* script = editor(form_.javaScript, 120, tr("JavaScript (JSC)"));
    connect(script, &QPlainTextEdit::textChanged, this, [this, script] { form_.javaScript = script->toPlainText().toStdString(); });
    scriptReplaces_ = toggle(tr("Replace selected text with output"), form_.replaceSelection, [this](bool on) {
        form_.replaceSelection = on;
        refresh();
    });
    // Only the JavaScript block has this switch, so storing the value is enough and no refresh is
    // needed.
    auto* async = toggle(tr("Run asynchronously (enable promises & fetch)"), form_.javaScriptIsAsync,
                         [this](bool on) { form_.javaScriptIsAsync = on; });
    page({caption(tr("JavaScript (JSC)")), script, scriptReplaces_, async,
          help(tr("Return a value from **action(text)**, or use **velloq.copy()**, **velloq.paste()**, **velloq.fetch()**, etc."))});
    return box;
}

void NewCustomActionPage::setKind(NewCustomActionForm::Kind kind) {
    form_.kind = kind;
    // Matters when setKind is called from elsewhere than the picker, which then has to follow.
    // After a pick by the user the two values already agree.
    if (kindPicker_ && kindPicker_->selection() != kindValue(kind)) kindPicker_->setSelection(kindValue(kind));
    refresh();
}

void NewCustomActionPage::refresh() {
    for (std::size_t index = 0; index < fields_.size(); ++index) {
        // Hiding leaves the widgets and their text in place, so switching from shell to URL and
        // back shows the same script. With index 2 as the current kind, the third block shows and
        // the other three hide.
        fields_[index]->setVisible(index == static_cast<std::size_t>(form_.kind));
    }
    // Both script kinds show the one replace-selection switch of the form.
    for (auto* check : {shellReplaces_, scriptReplaces_}) {
        if (check && check->isChecked() != form_.replaceSelection) {
            // Ticking the shell switch stores true and lands here, where the script switch still
            // says false. Blocking its signal lets it change without calling its own setter and
            // starting a nested refresh.
            const QSignalBlocker quiet(check);
            check->setChecked(form_.replaceSelection);
        }
    }
    // add_ is still null if refresh runs while the page is being built, before the footer exists.
    if (add_) add_->setEnabled(form_.canAdd());
}

void NewCustomActionPage::addAction() {
    // The method is public and can be called without the button, so the disabled state of the
    // button alone is not enough.
    if (!form_.canAdd()) return;
    const auto actions = services_.actions();
    // The callback reports whether a candidate equals the id of an existing action. It refers to
    // the local list, which outlives this call.
    const auto id = NewCustomActionForm::newActionID(&core::makeUUID, [&actions](std::string_view candidate) {
        return std::any_of(actions.begin(), actions.end(), [&](const auto& action) { return action->id() == candidate; });
    });
    auto action = form_.build(packages_.customActionServices(), id);
    // If the form yields no action, nothing has been stored yet and the page stays open with its
    // input.
    if (!action) return;
    packages_.saveCustomAction(*action);
    // The icon text is stored separately from the action, under the same id, and only when the
    // form supplies one.
    if (const auto text = form_.iconTextOverride()) packages_.setIconText(id, *text);
    // Leaving comes last, after both writes, so no step here uses the page once it has been
    // popped.
    router_.pop();
}

}  // namespace app
