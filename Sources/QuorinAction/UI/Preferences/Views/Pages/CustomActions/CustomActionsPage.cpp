/*
 * Builds a settings page from a header, an optional section around the builder card it is handed,
 * and a section of quick-create rows driven by one static table. The page connects each row's
 * click to the router, which receives a new-action route carrying the row's kind; nothing is
 * created or saved here. A row is itself a button: its child widgets draw the content, while its
 * own painting adds only hover and focus states. Router and appearance are held by reference, so
 * both must outlive the page.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/CustomActions/CustomActionsPage.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSection.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"
#include "QuorinAction/UI/Preferences/Model/NewCustomActionForm.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsTint.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"

namespace app {

const std::vector<CustomActionsPage::QuickCreate>& CustomActionsPage::quickCreateRows() {
    // Built once, on the first call, and shared by later ones. The titles and subtitles stay as
    // source text here and are translated when a row is constructed, so the table itself does not
    // depend on the language in use.
    static const std::vector<QuickCreate> rows{
        {"url", "Open URL", "Search the web or open query URLs with selected text", "safari.fill"},
        {"snippet", "Text Snippet", "Expand reusable text templates with dynamic placeholders",
         NewCustomActionForm::snippetSymbol},
        {"shell", "Shell Script", "Automate tasks by running custom bash or zsh scripts", "terminal.fill"},
        {"javascript", "JavaScript", "Transform text or call web APIs using JavaScriptCore", "curlybraces"},
    };
    return rows;
}

CustomActionsPage::CustomActionsPage(SettingsRouter& router, DesktopAppearance& appearance, QWidget* builderCard,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName("SettingsPage:customActions");
    setAccessibleName(tr("Custom Actions"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QuorinSettingsPage(this);
    outer->addWidget(page);

    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 4, 4, 4);
    headerLayout->setSpacing(14);
    headerLayout->addWidget(new SettingsIconTile("plus", SettingsTint::neutral, 42, appearance), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new KitLabel(tr("Custom Actions"), SettingsDesignTokens::font(16, FontWeight::semibold),
                               SettingsDesignRules::Palette::primaryText, appearance);
    texts->addWidget(title);
    texts->addWidget(PageParts::text(
        tr("Create your own quick actions using URL templates, snippet placeholders, or shell scripts."),
        SettingsDesignTokens::font(12), SettingsDesignRules::Palette::secondaryText, appearance));
    headerLayout->addLayout(texts, 1);
    page->addPart(header);

    // With a null card the page goes from the header straight to the quick-create section, with no
    // empty section left behind.
    if (builderCard) {
        auto* ai = new QuorinSection(tr("Create with AI").toStdString(), std::nullopt, appearance);
        ai->addRow(builderCard);
        page->addPart(ai);
    }

    auto* section = new QuorinSection(
        tr("Create New Action").toStdString(),
        tr("Custom actions appear in your popup bar and search palette. Assign global hotkeys or search aliases to "
           "trigger them anytime.")
            .toStdString(),
        appearance);
    for (const auto& row : quickCreateRows()) {
        auto* button = new QuickCreateRow(row, appearance);
        // Copied into a string that the lambda captures by value, so the handler does not depend
        // on the loop variable.
        const std::string kind = row.kind;
        // Clicking the second row, for example, pushes newCustomAction("snippet"). The page is the
        // connection's context object, so the handler is dropped when the page is destroyed.
        connect(button, &QAbstractButton::clicked, this, [&router, kind] { router.push(SettingsPage::newCustomAction(kind)); });
        section->addRow(button);
    }
    page->addPart(section);
}

QuickCreateRow::QuickCreateRow(const CustomActionsPage::QuickCreate& row, DesktopAppearance& appearance, QWidget* parent)
    : QAbstractButton(parent), appearance_(appearance) {
    // The kinds in the table differ, so each row gets its own object name, such as
    // "QuickCreate:shell".
    setObjectName(QString("QuickCreate:") + row.kind);
    // Looked up through the page's tr, not the row's own, because Qt keys translations by class
    // and these strings belong to the page's context.
    const auto title = CustomActionsPage::tr(row.title);
    const auto subtitle = CustomActionsPage::tr(row.subtitle);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 6, 14, 6);
    layout->setSpacing(12);
    auto* tile = new SettingsIconTile(row.symbol, SettingsTint::customize, 28, appearance, this);
    // Mouse events pass through the tile to the row, so a press on the picture counts as a press
    // on the row. The two labels get the same treatment below.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new KitLabel(title, SettingsDesignTokens::font(13, FontWeight::medium),
                                    SettingsDesignRules::Palette::primaryText, appearance, this);
    auto* subtitleLabel = PageParts::text(subtitle, SettingsDesignTokens::font(12), SettingsDesignRules::Palette::secondaryText,
                                          appearance, this);
    for (auto* label : {titleLabel, subtitleLabel}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    auto* pill = new SettingsControlButton("plus", CustomActionsPage::tr("Create"), {}, appearance, this);
    // Tab stops once per row, on the row itself; a focusable pill would add a second stop for the
    // same action.
    pill->setFocusPolicy(Qt::NoFocus);
    pill->setAccessibleName(CustomActionsPage::tr("Create"));
    // Unlike the tile and labels, the pill takes its own mouse events, so the row never sees that
    // press. Forwarding to click() makes the row emit its own clicked signal, and the page's
    // single handler serves both ways in.
    connect(pill, &QAbstractButton::clicked, this, &QAbstractButton::click);
    layout->addWidget(pill, 0, Qt::AlignVCenter);
}

// Relies on the layout that the constructor installs.
QSize QuickCreateRow::sizeHint() const { return layout()->sizeHint(); }

// At rest the row paints nothing and only its children show. The hover fill goes down before the
// focus ring, so the ring stays visible when both apply.
void QuickCreateRow::paintEvent(QPaintEvent*) {
    if (!hasFocus() && !underMouse()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsDesignTokens tokens(appearance_);
    QPainterPath shape;
    // Inset by 2 on each side: a 400 by 44 row gives a 396 by 40 shape starting at (2, 2).
    shape.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    if (underMouse()) painter.fillPath(shape, tokens.color(SettingsDesignRules::Palette::hoveredRowBackground));
    if (hasFocus()) tokens.paintFocusRing(painter, shape);
}

}  // namespace app
