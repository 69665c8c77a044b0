/*
 * The sidebar keeps no selection or query of its own: both live in the root. Typing sets the
 * root's query, whose subscription then refreshes the field and filters the cached rows into the
 * model, and activating a row asks the root to select its page. The delegate reads the selection
 * back from the root while painting, so the list's current index marks nothing but the keyboard's
 * position. refresh() fetches the rows anew and has to run before a change in the root's rows can
 * show, as refilter() works on the cached copies.
 */
#include "QuorinAction/UI/Preferences/Views/SettingsSidebar.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "Core/System/Overloaded.hpp"
#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitSearchField.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/ItemModels/SidebarItemModel.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"

namespace app {

namespace {

using Tokens = SettingsDesignTokens;
// 32 in all. The header's text is drawn in its cell inset by the same 14 above and 4 below, so a
// change here must be matched in paint().
constexpr int headerHeight = 14 + 14 + 4;  // group spacing above, the 11-point line, 4 below
constexpr int noResultsHeight = 24 + 18 + 24;

}  // namespace

/// Paints headers, rows (tile, title, selection and hover fills, dimmed when disabled) and the
/// empty line; the list view only lays them out.
class SettingsSidebar::Delegate final : public QStyledItemDelegate {
public:
    // The root and the appearance are held by reference and must outlive the list that owns this
    // delegate.
    Delegate(PreferencesRoot& root, DesktopAppearance& appearance, std::filesystem::path customIcons, QObject* parent)
        : QStyledItemDelegate(parent), root_(root), appearance_(appearance), customIcons_(std::move(customIcons)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The cast is unchecked: the list must be given the sidebar model directly, as a proxy
        // model in between would make it invalid.
        const auto* model = static_cast<const SidebarItemModel*>(index.model());
        const auto* item = model->item(index);
        const int width = option.rect.width();
        if (!item) return {width, 0};
        if (std::holds_alternative<SidebarItemModel::Header>(*item)) return {width, headerHeight};
        if (std::holds_alternative<SidebarItemModel::NoResults>(*item)) return {width, noResultsHeight};
        // paintRow() starts its shape 1 below the cell's top, which leaves the other 1 under it.
        return {width, static_cast<int>(Tokens::sidebarRowPitch) + 2};  // 2 between rows
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const SidebarItemModel*>(index.model());
        const auto* item = model->item(index);
        if (!item) return;
        // Made for each paint, so colours come from the appearance as it is now.
        const Tokens tokens(appearance_);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF area = option.rect;
        // There is one handler per kind of line, so a new kind does not compile until it is
        // handled here. sizeHint() gives no such warning: an unknown kind would silently get a
        // row's height.
        std::visit(core::Overloaded{
                       [&](const SidebarItemModel::Header& header) {
                           auto color = tokens.color(Tokens::Palette::secondaryText);
                           // Scales the alpha the colour already has: 0.5 would become 0.35.
                           color.setAlphaF(color.alphaF() * 0.7);
                           painter->setPen(color);
                           painter->setFont(Tokens::font(11, FontWeight::semibold));
                           painter->drawText(area.adjusted(10, 14, 0, -4), Qt::AlignLeft | Qt::AlignVCenter,
                                             QString::fromStdString(header.text));
                       },
                       [&](const SidebarItemModel::NoResults&) {
                           painter->setPen(tokens.color(Tokens::Palette::secondaryText));
                           painter->setFont(Tokens::calloutFont());
                           painter->drawText(area, Qt::AlignCenter, QString::fromStdString(core::L("No Results")));
                       },
                       [&](const SettingsSidebarRow& row) { paintRow(*painter, option, area, row, tokens); },
                   },
                   *item);
        painter->restore();
    }

private:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QRectF& area, const SettingsSidebarRow& row,
                  const Tokens& tokens) const {
        // Taken from the root and not from the option, because the list's own selection is
        // switched off. A change of page therefore shows only once the viewport is repainted.
        const bool selected = row.page == root_.sidebarSelection();
        const bool hovered = !selected && option.state.testFlag(QStyle::State_MouseOver);
        const QRectF shape(area.left(), area.top() + 1, area.width(), Tokens::sidebarRowPitch);
        if (selected || hovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.color(selected ? Tokens::Palette::selectedRowBackground
                                                   : Tokens::Palette::hoveredRowBackground));
            painter.drawRoundedRect(shape, Tokens::sidebarSelectionRadius, Tokens::sidebarSelectionRadius);
        }
        // The view sets the focus state for its current row, so the ring shows where the keyboard
        // is, which need not be the selected row. It also requires the window to be active.
        if (option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_Active)) {
            QPainterPath ring;
            ring.addRoundedRect(shape.adjusted(1, 1, -1, -1), Tokens::sidebarSelectionRadius, Tokens::sidebarSelectionRadius);
            tokens.paintFocusRing(painter, ring);
        }
        // A switched-off row is dimmed, tile and all.
        painter.setOpacity(row.isDisabled ? 0.45 : 1.0);
        const QRectF tile(shape.left() + 8, shape.center().y() - 10, 20, 20);
        const auto foreground = tokens.color(selected ? Tokens::Palette::primaryText : Tokens::Palette::secondaryText);
        std::visit(core::Overloaded{
                       [&](const SettingsSidebarRow::Symbol& symbol) {
                           IconTilePainter::paintSymbolTile(painter, tile, symbol.name, tokens.color(symbol.tint));
                       },
                       [&](const SettingsSidebarRow::Icon& icon) {
                           IconTilePainter::paintIconTile(painter, tile, icon.icon, tokens.color(icon.tint), customIcons_);
                       },
                       [&](const SettingsSidebarRow::Bare& bare) {
                           ActionIconView::paint(painter, tile, bare.icon, 14, 1, foreground, customIcons_);
                       },
                   },
                   row.tile);
        painter.setPen(tokens.color(Tokens::Palette::primaryText));
        const auto font = Tokens::font(13);
        painter.setFont(font);
        // The width leaves 8 free at the right edge. For a shape from 0 to 200 the tile ends at
        // 28, the text starts at 38 and is 200 - 8 - 28 - 10 = 154 wide, ending at 192; a longer
        // title is elided to that.
        const QRectF text(tile.right() + 10, shape.top(), shape.right() - 8 - tile.right() - 10, shape.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(QString::fromStdString(row.title), Qt::ElideRight, text.width()));
        painter.setOpacity(1.0);
    }

    PreferencesRoot& root_;
    DesktopAppearance& appearance_;
    std::filesystem::path customIcons_;
};

SettingsSidebar::SettingsSidebar(PreferencesRoot& root, NotificationHub& hub, DesktopAppearance& appearance,
                                 std::filesystem::path customIconsDirectory, QWidget* parent)
    : QWidget(parent), root_(root) {
    setObjectName("SettingsSidebar");
    setFixedWidth(static_cast<int>(Tokens::sidebarWidth));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(14, 38, 14, 8);
    // The field is bound to the root's query by this pair of functions, one to read it and one to
    // write it, so a query set from elsewhere shows here after search_->refresh().
    search_ = new KitSearchField(
        {[this] { return root_.sidebarQuery().get(); }, [this](const std::string& query) { root_.setSidebarQuery(query); }},
        QString::fromStdString(core::L("Search")), {}, this);
    search_->setObjectName("SettingsSidebarSearch");
    search_->setAccessibleName(QString::fromStdString(core::L("Search Settings")));
    search_->setFixedHeight(28);
    // Filters installed here and on the list let eventFilter() see their keys before the widgets
    // do.
    search_->installEventFilter(this);
    header->addWidget(search_);
    layout->addLayout(header);

    model_ = new SidebarItemModel(this);
    list_ = new QListView(this);
    list_->setObjectName("SettingsSidebarList");
    list_->setAccessibleName(QString::fromStdString(core::L("Settings Pages")));
    list_->setModel(model_);
    list_->setItemDelegate(new Delegate(root_, appearance, std::move(customIconsDirectory), list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    // Headers, rows and the empty line differ in height; with uniform sizes the view would apply
    // one item's size to all.
    list_->setUniformItemSizes(false);
    // Clicks still move the current index and emit clicked, but the view keeps no second selection
    // beside the root's.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setContentsMargins(10, 4, 10, 4);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setStyleSheet("QListView { background: transparent; }");
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activate(index); });

    // Filtering comes before scrolling, because the scroll looks the selected page up in the
    // model. Once the query is empty, a selected row that had been filtered out can be found
    // again.
    subscriptions_.push_back(root_.sidebarQuery().subscribe([this](const std::string& query) {
        search_->refresh();
        refilter();
        if (query.empty()) scrollSelectionIntoView(true);
    }));
    subscriptions_.push_back(hub.preferencesWindowDidShow.observe([this](const NoObject&) { scrollSelectionIntoView(false); }));
    // Comes last, since it needs the model and the list to be in place.
    refresh();
}

SettingsSidebar::~SettingsSidebar() = default;

void SettingsSidebar::refresh() {
    systemRows_ = root_.systemRows();
    extensionRows_ = root_.secondGroupRows();
    refilter();
}

void SettingsSidebar::refilter() {
    // Remembered as a page id, because a row's position changes with the filter. It has to be read
    // before the model gets its new rows.
    const auto current = list_->currentIndex().data(SidebarItemModel::PageIDRole).toString();
    model_->setRows(systemRows_, extensionRows_, root_.sidebarQuery().get());
    // The keyboard's row stays where it was while it is still listed, else on the selected row.
    QModelIndex keep;
    // With no current page the id is empty and the search is skipped, so that it cannot match a
    // line without an id.
    for (int i = 0; i < model_->rowCount() && !current.isEmpty(); ++i) {
        if (model_->index(i).data(SidebarItemModel::PageIDRole).toString() == current) keep = model_->index(i);
    }
    // When the selected page is filtered out as well, no row is chosen here.
    if (!keep.isValid()) keep = model_->indexOf(root_.sidebarSelection());
    if (keep.isValid()) list_->setCurrentIndex(keep);
    // The selection's fill depends on the root, so a change there may come without any model
    // signal that would repaint the row.
    list_->viewport()->update();
}

void SettingsSidebar::scrollSelectionIntoView(bool animated) {
    if (animated) {
        const auto index = model_->indexOf(root_.sidebarSelection());
        if (!index.isValid()) return;
        auto* bar = list_->verticalScrollBar();
        const int from = bar->value();
        // The target is measured by really scrolling there and reading the bar, which is then put
        // back for the animation. If the bar goes from 120 to 180, it returns to 120 and glides to
        // 180.
        list_->scrollTo(index, QAbstractItemView::EnsureVisible);
        const int to = bar->value();
        // Leaves the bar at its target, so with reduced motion the list simply jumps.
        if (from == to || DesktopAppearance::shared().reduceMotion()) return;
        bar->setValue(from);
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(180);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    // Waits for the event loop so that pending layout can settle first. The index is looked up
    // when the timer fires, as rows may have changed by then, and passing this as context drops
    // the call if the sidebar is gone.
    QTimer::singleShot(0, this, [this] {
        const auto index = model_->indexOf(root_.sidebarSelection());
        if (index.isValid()) list_->scrollTo(index, QAbstractItemView::EnsureVisible);
    });
}

void SettingsSidebar::activate(const QModelIndex& index) {
    // A line for which the model has no row, such as a header, is ignored.
    if (const auto* row = model_->row(index)) root_.selectSidebarPage(row->page);
}

bool SettingsSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        // With an empty field Escape is not consumed, so it stays available to the field and its
        // parents.
        if (watched == search_ && key == Qt::Key_Escape && !search_->text().isEmpty()) {
            search_->clear();
            root_.setSidebarQuery("");
            return true;
        }
        if (watched == search_ && key == Qt::Key_Down) {
            // The tab reason marks the focus as coming from the keyboard. The list's current row,
            // kept by refilter(), is where the arrows go on from.
            list_->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (watched == list_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            activate(list_->currentIndex());
            // Consumed, so the list view does not act on the same key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsSidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scrollSelectionIntoView(false);
}

}  // namespace app
