/*
 * Builds the form that collects a title and an icon for a group of already chosen actions. The
 * entered values live in the form object: the header card reads and writes them through callbacks,
 * and the member rows are drawn from the form's member list. The constructor lays out header,
 * members and footer, then subscribes to the catalogue so that a change rebuilds the rows. Showing
 * the page lets the form prepare itself before the header reads it, and confirming makes the group
 * and then leaves through the router.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/NewGroup/NewGroupPage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/GroupEditor/GroupPageParts.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

namespace app {

namespace {

using editorview::qs;
using Palette = SettingsDesignRules::Palette;

/// A member's settings icon, 14 points in a 20-point box, in the secondary colour.
class NewGroupMemberIcon final : public QWidget {
  public:
    NewGroupMemberIcon(core::ActionIcon icon, std::filesystem::path customIconsDirectory, DesktopAppearance& appearance,
                       QWidget* parent)
        : QWidget(parent), icon_(std::move(icon)), directory_(std::move(customIconsDirectory)), appearance_(appearance) {
        setFixedSize(20, 20);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at every paint, so a repaint after an appearance change uses the
        // new one without any state here.
        ActionIconView::paint(painter, QRectF(rect()), icon_, 14, 1,
                              SettingsDesignTokens(appearance_).color(Palette::secondaryText), directory_);
    }

  private:
    core::ActionIcon icon_;
    std::filesystem::path directory_;
    DesktopAppearance& appearance_;
};

}  // namespace

// The form borrows the port, so port_ must be declared before form_: members are initialised in
// declaration order, and *port_ here is the member, already filled from the moved parameter.
// catalogue_ is declared last and so is destroyed first, which ends the subscription while the
// form and the port its callback reads still exist.
NewGroupPage::NewGroupPage(std::vector<std::string> memberActionIDs, std::shared_ptr<GroupEditingPort> port,
                           PreferencesServices& services, SettingsRouter& router, DesktopAppearance& appearance,
                           QWidget* parent)
    : QWidget(parent),
      port_(std::move(port)),
      form_(*port_, std::move(memberActionIDs)),
      services_(services),
      router_(router),
      appearance_(appearance) {
    setObjectName("SettingsPage:newGroup");
    setAccessibleName(qs(core::L("New Group")));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* headerCard = new InsetGroupCard(appearance, content);
    // Each pair is a getter and a setter on form_, so the header holds no second copy that
    // create() would have to collect. The lambdas capture this, which ties the header to the life
    // of the page.
    header_ = new GroupHeaderCard({[this] { return form_.title; },
                                   [this](const std::string& value) { form_.title = value; }},
                                  {[this] { return form_.iconName; },
                                   [this](const std::string& value) { form_.iconName = value; }},
                                  qs(core::L(GroupPageRules::userGroupCaption)), services, appearance, headerCard);
    headerCard->addContent(header_);
    column->addWidget(headerCard);

    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    section->addWidget(GroupPageParts::membersHeading(appearance, content));
    auto* card = new InsetGroupCard(appearance, content);
    rows_ = new QWidget(card);
    rows_->setObjectName("NewGroupMembers");
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    card->addContent(rows_);
    section->addWidget(card);
    count_ = GroupPageParts::footnote(qs(form_.memberCountText()), appearance, content);
    count_->setObjectName("NewGroupCount");
    section->addWidget(count_);
    column->addLayout(section);

    // The page itself is the parent, so Escape and Return also work while the focus is in the
    // header and not just in the footer row.
    auto footer = PageParts::formFooter(qs(core::L("Create")), appearance, [this] { router_.pop(); }, [this] { create(); }, this);
    create_ = footer.confirm;
    create_->setObjectName("NewGroupCreate");
    footer.cancel->setObjectName("NewGroupCancel");

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new SettingsEditorPage(content, footer.row, 560, this));

    if (services_.observeCatalogue) catalogue_ = services_.observeCatalogue([this] { rebuildRows(); });
    // Fills the rows for the first time, also where the services offer no observer; in that case
    // they stay as built here.
    rebuildRows();
}

NewGroupPage::~NewGroupPage() = default;

void NewGroupPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The form goes first because it may fill in the title, which the header then reads through
    // its getter; in the other order the field would show the old value.
    form_.show();
    header_->refresh();
}

void NewGroupPage::rebuildRows() {
    // takeAt gives null once the layout is empty, which ends the loop. It only unhooks the item,
    // so the widget and the item are both deleted by hand; the layout holds plain widgets, with no
    // nested layouts to clear.
    while (auto* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto members = form_.members();
    if (members.empty()) {
        auto* empty = editorview::caption(qs(core::L("Empty group. Drag actions into this group in the actions list.")),
                                          10.5, Palette::secondaryText, appearance_, rows_);
        empty->setWordWrap(true);
        empty->setContentsMargins(12, 12, 12, 12);
        rowsLayout_->addWidget(empty);
        return;
    }
    bool first = true;
    for (const auto& action : members) {
        // Dividers go between rows and not around them: three members give row, divider, row,
        // divider, row.
        if (!first) {
            auto* divider = new SettingsDivider(appearance_, SettingsDivider::Style{.insetLeading = 12, .insetTrailing = 12}, rows_);
            rowsLayout_->addWidget(divider);
        }
        first = false;
        auto* row = new QWidget(rows_);
        row->setObjectName("NewGroupMember");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 7, 12, 7);
        line->setSpacing(10);
        line->addWidget(new NewGroupMemberIcon(port_->tableIcon(*action), services_.customIconsDirectory, appearance_, row));
        auto* title = new QLabel(qs(port_->displayTitle(*action)), row);
        // Titles are shown literally; with Qt's automatic format a title holding something like
        // <b> could be taken for markup.
        title->setTextFormat(Qt::PlainText);
        title->setFont(SettingsDesignTokens::font(13));
        editorview::colorLabel(title, Palette::primaryText, appearance_);
        line->addWidget(title, 1);
        rowsLayout_->addWidget(row);
    }
}

void NewGroupPage::create() {
    // The group is made while the page is still on the router's stack; nothing of the page is
    // touched after pop().
    form_.create();
    router_.pop();
}

}  // namespace app
