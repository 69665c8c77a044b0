/*
 * Edits one group: its title and icon, and the order, icons and membership of its actions. The
 * edited state lives in form_, which works through port_; the widgets read from it and write back
 * to it through callbacks. The constructor lays out the page, and the first show loads the form
 * and fills the member rows. After that, refresh() updates rows in place and updateFooter() sets
 * the buttons to match the form. Saving and confirmed ungrouping act on the form and then leave
 * through the router, while cancelling only leaves.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/GroupEditor/GroupEditorPage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/ReorderableRows.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerView.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/GroupEditor/GroupPageParts.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

namespace app {

namespace {

using editorview::qs;
using Palette = SettingsDesignRules::Palette;

/// "Remove from Group": a red minus in a circle.
class GroupRemoveButton final : public QAbstractButton {
  public:
    GroupRemoveButton(DesktopAppearance& appearance, QWidget* parent) : QAbstractButton(parent), appearance_(appearance) {
        setFixedSize(20, 20);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(qs(core::L("Remove from Group")));
        setAccessibleName(qs(core::L("Remove from Group")));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Made for each paint from the appearance, so the red is the one in force at that moment.
        const SettingsDesignTokens tokens(appearance_);
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        // A minus in a ring, drawn here: the icon theme has no such symbol.
        const QColor red = tokens.color(Palette::glassButtonRed);
        // The button is 20 by 20, so the disc spans 3 to 17, 14 wide. The minus keeps 4 from
        // either side and runs from x 7 to 13 at y 10.
        const QRectF disc = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(red, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc);
        painter.drawLine(QPointF(disc.left() + 4, disc.center().y()), QPointF(disc.right() - 4, disc.center().y()));
        if (hasFocus()) {
            QPainterPath ring;
            // Spans 1 to 19, which leaves 2 between the focus ring and the drawn circle.
            ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            tokens.paintFocusRing(painter, ring);
        }
    }

  private:
    DesktopAppearance& appearance_;
};

}  // namespace

// form_ is built from *port_, so port_ has to be declared before form_ in the class: members are
// initialized in the order of their declaration, not in the order of this list.
GroupEditorPage::GroupEditorPage(std::string groupID, std::shared_ptr<GroupEditingPort> port,
                                 PreferencesServices& services, SettingsRouter& router, DesktopAppearance& appearance,
                                 QWidget* parent)
    : QWidget(parent),
      port_(std::move(port)),
      form_(*port_, std::move(groupID)),
      services_(services),
      router_(router),
      appearance_(appearance) {
    setObjectName("SettingsPage:groupEditor");
    setAccessibleName(qs(core::L("Edit Group")));
    // Decides whether the ungroup controls are made at all. For other groups their pointers stay
    // null, and updateFooter() relies on that.
    const bool custom = form_.isCustomGroup();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* headerCard = new InsetGroupCard(appearance, content);
    // The header card gets a getter and a setter for the title and another pair for the icon, so
    // its edits land in form_ directly.
    header_ = new GroupHeaderCard({[this] { return form_.title; },
                                   [this](const std::string& value) { form_.title = value; }},
                                  {[this] { return form_.iconName; },
                                   [this](const std::string& value) { form_.iconName = value; }},
                                  qs(core::L(form_.nameCaption())), services, appearance, headerCard);
    headerCard->addContent(header_);
    // An edit can change whether the form may be saved, so the Save button is looked at again.
    connect(header_, &GroupHeaderCard::edited, this, &GroupEditorPage::updateFooter);
    column->addWidget(headerCard);

    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    section->addWidget(GroupPageParts::membersHeading(appearance, content));
    auto* card = new InsetGroupCard(appearance, content);
    rows_ = new ReorderableRows([this](const std::string& id) { return memberRow(id); },
                                [this](const std::string& id) {
                                    return qs(form_.presentation(id).title);
                                },
                                [this](const std::string& id, int gap) {
                                    // The form does the move and the rows then take their ids back
                                    // from it, so the order shown is the form's order, even if it
                                    // declines or adjusts the move.
                                    form_.move(id, gap);
                                    rows_->setIds(form_.memberIDs);
                                },
                                appearance, 12, card);
    rows_->setObjectName("GroupMembers");
    rows_->setAccessibleName(qs(core::L("MEMBERS")));
    card->addContent(rows_);
    // Shares the card with the rows; refresh() shows one or the other.
    empty_ = editorview::caption(qs(core::L("No actions in this group.")), 10.5, Palette::secondaryText, appearance, card);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 14, 0, 14);
    card->addContent(empty_);
    section->addWidget(card);
    footnote_ = GroupPageParts::footnote(qs(core::L(form_.footnote())), appearance, content);
    section->addWidget(footnote_);
    column->addLayout(section);

    auto footer = PageParts::formFooter(qs(core::L("Save")), appearance, [this] { cancel(); }, [this] { save(); }, this);
    save_ = footer.confirm;
    save_->setObjectName("GroupSave");
    footer.cancel->setObjectName("GroupCancel");
    if (custom) {
        // The cast is unchecked, so the row made by formFooter() must keep a QHBoxLayout as its
        // layout.
        auto* line = static_cast<QHBoxLayout*>(footer.row->layout());
        ungroup_ = new QuorinButton(qs(core::L("Ungroup\u2026")), QuorinButton::ControlSize::small, appearance, footer.row);
        ungroup_->setObjectName("GroupUngroup");
        ungroup_->setAccessibleName(qs(core::L("Ungroup\u2026")));
        ungroup_->setTint(Palette::glassButtonRed);
        question_ = editorview::caption(qs(core::L("Ungroup? The actions return to the list.")), 10.5,
                                        Palette::secondaryText, appearance, footer.row);
        keep_ = new QuorinButton(qs(core::L("Keep")), QuorinButton::ControlSize::regular, appearance, footer.row);
        keep_->setObjectName("GroupKeep");
        keep_->setAccessibleName(qs(core::L("Keep")));
        keep_->setProminent(false);
        confirmUngroup_ = new QuorinButton(qs(core::L("Ungroup")), QuorinButton::ControlSize::regular, appearance, footer.row);
        confirmUngroup_->setObjectName("GroupConfirmUngroup");
        confirmUngroup_->setAccessibleName(qs(core::L("Ungroup")));
        confirmUngroup_->setProminent(true);
        confirmUngroup_->setTint(Palette::glassButtonRed);
        // These take positions 0 to 3, ahead of what the footer already holds. They are never all
        // visible together: either Ungroup shows alone, or the question does with its two answers.
        line->insertWidget(0, ungroup_);
        line->insertWidget(1, question_);
        line->insertWidget(2, keep_);
        line->insertWidget(3, confirmUngroup_);
        connect(ungroup_, &QAbstractButton::clicked, this, [this] {
            // The first click only asks. The group stays as it is until the confirming button is
            // clicked.
            form_.isConfirmingUngroup = true;
            updateFooter();
            // The clicked button has just been hidden, so focus needs a new place. It goes to
            // Keep, the answer that changes nothing, and only after updateFooter() has made that
            // button visible.
            keep_->setFocus();
        });
        connect(keep_, &QAbstractButton::clicked, this, [this] {
            form_.isConfirmingUngroup = false;
            updateFooter();
            ungroup_->setFocus();
        });
        connect(confirmUngroup_, &QAbstractButton::clicked, this, [this] {
            form_.ungroup();
            // Leaving comes last, so no member of the page is used after it.
            router_.pop();
        });
    }

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new SettingsEditorPage(content, footer.row, 560, this));

    // Titles and icons follow the catalogue and the overrides while the page is open.
    if (services_.observeCatalogue) catalogue_ = services_.observeCatalogue([this] { refresh(); });
    // Sets the buttons before the first show; without it the question and both answers would be
    // visible next to Ungroup.
    updateFooter();
}

GroupEditorPage::~GroupEditorPage() = default;

void GroupEditorPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt also sends show events later, for instance when a minimized window comes back. Loading
    // happens only the first time, so such an event does not run form_.show() again over edits in
    // progress.
    if (built_) return;
    built_ = true;
    // Must come first, since the header and the rows read what the form loads here.
    form_.show();
    header_->refresh();
    rows_->setIds(form_.memberIDs);
    refresh();
}

// Builds the row that rows_ asks for by id. The object names of the icon and the title matter:
// refresh() finds both widgets by them, so a new name here has to be changed there too.
QWidget* GroupEditorPage::memberRow(const std::string& id) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 7, 12, 7);
    line->setSpacing(10);
    const auto shown = form_.presentation(id);
    auto* icon = new MemberIconButton(services_.customIconsDirectory, appearance_, row);
    icon->setObjectName("GroupMemberIcon");
    icon->setToolTip(qs(core::L("Customize Icon")));
    icon->setAccessibleName(qs(core::L("Customize Icon")) + " " + qs(shown.title));
    icon->setIcon(shown.icon);
    connect(icon, &QAbstractButton::clicked, this, [this, id, icon] {
        // While a picker is set, further clicks on any member's icon are ignored, so two cannot be
        // open together.
        if (memberPicker_) return;
        // The picker reads and writes the icon by member id. The refresh after each write brings
        // the new icon into the row.
        memberPicker_ = GroupPageParts::openPicker({[this, id] { return form_.memberIcon(id); },
                                                    [this, id](const std::string& value) {
                                                        form_.setMemberIcon(id, value);
                                                        refresh();
                                                    }},
                                                   services_, appearance_, icon);
    });
    line->addWidget(icon);
    auto* title = new QLabel(qs(shown.title), row);
    title->setObjectName("GroupMemberTitle");
    // A label guesses the format by default, and a title containing markup would be shown as rich
    // text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(SettingsDesignTokens::font(13));
    editorview::colorLabel(title, Palette::primaryText, appearance_);
    line->addWidget(title, 1);
    // Members can be taken out of custom groups only; other groups get rows without this button.
    if (form_.isCustomGroup()) {
        auto* remove = new GroupRemoveButton(appearance_, row);
        remove->setObjectName("GroupMemberRemove");
        remove->setAccessibleName(qs(core::L("Remove from Group")) + " " + qs(shown.title));
        // The row goes with the click: the list is rebuilt after the click has returned.
        connect(remove, &QAbstractButton::clicked, this, [this, id] {
            // The id is copied into the timer's callback because the button holding the outer copy
            // goes with its row. With the page as context, the callback is dropped if the page is
            // destroyed first.
            QTimer::singleShot(0, this, [this, id] { removeMember(id); });
        });
        line->addWidget(remove);
    }
    return row;
}

// The form changes first, then the rows take its ids, and refresh() brings in the empty caption if
// that was the last member.
void GroupEditorPage::removeMember(const std::string& id) {
    form_.remove(id);
    rows_->setIds(form_.memberIDs);
    refresh();
}

// Updates icons and titles inside the existing rows instead of rebuilding them. It also runs from
// the catalogue's callback, possibly before a row has been made for an id, so such ids are
// skipped.
void GroupEditorPage::refresh() {
    for (const auto& id : form_.memberIDs) {
        auto* row = rows_->rowWidget(id);
        if (!row) continue;
        const auto shown = form_.presentation(id);
        if (auto* icon = row->findChild<MemberIconButton*>("GroupMemberIcon")) icon->setIcon(shown.icon);
        if (auto* title = row->findChild<QLabel*>("GroupMemberTitle")) title->setText(qs(shown.title));
    }
    // Exactly one of the two is shown: with no members the caption takes the place of the list.
    empty_->setVisible(form_.memberIDs.empty());
    rows_->setVisible(!form_.memberIDs.empty());
    updateFooter();
}

void GroupEditorPage::updateFooter() {
    save_->setEnabled(!form_.saveDisabled());
    // Null for a group that is not custom; none of the four controls exists then.
    if (!ungroup_) return;
    const bool confirming = form_.isConfirmingUngroup;
    ungroup_->setVisible(!confirming);
    question_->setVisible(confirming);
    keep_->setVisible(confirming);
    confirmUngroup_->setVisible(confirming);
}

void GroupEditorPage::save() {
    // Tested here as well as on the button, so a call that arrives by another way cannot save a
    // form that is not ready.
    if (form_.saveDisabled()) return;
    form_.save();
    router_.pop();
}

// Leaves without calling form_.save().
void GroupEditorPage::cancel() { router_.pop(); }

}  // namespace app
