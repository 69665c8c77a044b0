/*
 * Shows a tree of actions and package headers whose rows are drawn by one delegate, so the same
 * geometry function, partRect, serves painting, hit testing and tooltips and keeps the three in
 * step. Switch clicks and the Space key write a check state to the model, which reaches the row's
 * binding through callbacks the view installs; opening, selection, expansion, drops and menu
 * commands go to the coordinator. A drag runs inside startDrag, and while it does the drop rules'
 * answer is kept as a landing that paintEvent draws over the rows. The coordinator is attached at
 * the end of construction and detached in the destructor.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsOutlineView.hpp"

#include <QAction>
#include <QDragEnterEvent>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "Core/Extensions/Trust/GatedExtensionAction.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/ItemModels/OutlineItemModel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Model/Outline/ActionsPageRules.hpp"

namespace app {

namespace {

using Palette = SettingsDesignRules::Palette;

constexpr int kTrailingPadding = 10;
constexpr int kSpacing = 10;
constexpr int kIconBox = 20;
constexpr int kChevronBox = 16;
constexpr int kTrashBox = 20;
constexpr int kInfoBox = 14;

bool isDark(const SettingsDesignTokens& tokens) { return tokens.scheme() == ColorScheme::dark; }

// The primary text colour used as a faint fill: the same hue with a separate opacity for each
// scheme, so callers pass two alpha values from 0 to 1.
QColor labelColor(const SettingsDesignTokens& tokens, double light, double dark) {
    QColor c = tokens.color(Palette::primaryText);
    c.setAlphaF(static_cast<float>(isDark(tokens) ? dark : light));
    return c;
}

// Insets the full row by 4 pixels at the sides and 2 above and below, so a 40-pixel row gets a
// 36-pixel shape and neighbouring highlights never touch. The drop frame uses it too and so
// matches the selection.
QRectF highlightShape(const QRect& row) { return QRectF(row).adjusted(4, 2, -4, -2); }

/// The last row shown under `index`: itself, or the last shown row of its last child while
/// it is expanded.
QModelIndex lastShownRow(const QTreeView& view, QModelIndex index) {
    const auto* model = view.model();
    // Goes down one level per turn. For a group whose last child is itself open with three
    // members, it ends at the third member; a closed or empty row ends the walk at once.
    while (index.isValid() && view.isExpanded(index) && model->rowCount(index) > 0)
        index = model->index(model->rowCount(index) - 1, 0, index);
    return index;
}

}  // namespace

OutlineRowDelegate::OutlineRowDelegate(OutlineRowCommands commands, DesktopAppearance& appearance,
                                       std::filesystem::path customIconsDirectory, QObject* parent)
    : QStyledItemDelegate(parent),
      commands_(std::move(commands)),
      appearance_(appearance),
      customIconsDirectory_(std::move(customIconsDirectory)) {}

// An empty result means the row has no mark: partRect then gives the note no place and the title
// may run up to the switch.
std::optional<std::string> OutlineRowDelegate::gateNote(const OutlineNode& node) const {
    if (const auto* header = std::get_if<OutlineNode::PackageHeader>(&node.kind)) {
        return header->gatedReason ? extensionGateDescription(*header->gatedReason) : std::nullopt;
    }
    const auto action = node.action();
    // The cast yields null both for an ordinary action and for a node that carries no action, so
    // neither needs a test of its own.
    if (const auto* gated = dynamic_cast<const core::GatedExtensionAction*>(action.get()))
        return extensionGateDescription(gated->reason());
    return std::nullopt;
}

// Lays the controls out from the right edge inwards, each placed from the left edge of the one
// before. With rect.right() at 400 the chevron's box starts at 374; a header's trash starts at 344
// and its switch ends at 334, while an action's switch ends at 364. A null rectangle means the row
// has no such part, which partAt and paint rely on.
QRect OutlineRowDelegate::partRect(const OutlineNode& node, const QRect& rect, Part part) const {
    const int midY = rect.center().y();
    const auto box = [&](int right, int side) { return QRect(right - side, midY - side / 2, side, side); };
    int right = rect.right() - kTrailingPadding;
    // A header keeps the chevron's room empty, so the switches line up.
    const QRect last = box(right, kChevronBox);
    if (part == Part::chevron) return node.isPackageHeader() ? QRect() : last;
    right = last.left() - kSpacing;
    if (node.isPackageHeader()) {
        const QRect trash = box(right, kTrashBox);
        if (part == Part::trash) return trash;
        right = trash.left() - kSpacing;
    } else if (part == Part::trash) {
        return {};
    }
    const auto track = QuorinToggle::trackSize().toSize();
    const QRect toggle(right - track.width(), midY - track.height() / 2, track.width(), track.height());
    if (part == Part::toggle) return toggle;
    if (part == Part::gateNote) {
        if (!gateNote(node)) return {};
        QFont font = SettingsDesignTokens::font(13, node.isPackageHeader() ? std::optional(FontWeight::semibold) : std::nullopt);
        const int titleLeft = rect.left() + kIconBox + kSpacing;
        const int titleWidth = QFontMetrics(font).horizontalAdvance(QString::fromStdString(node.title));
        // The room left for the title once the mark and its gaps are taken off. With titleLeft 30
        // and toggle.left() 300 it is 228: a longer title puts the mark at 268, a 100-pixel title
        // puts it at 140, right behind the text. The 8 and the spacings must agree with titleRight
        // in paint, and the font with the one used there, or the mark and the text drift apart.
        const int maxTitle = toggle.left() - 8 - kInfoBox - kSpacing - titleLeft - kSpacing;
        return QRect(titleLeft + std::min(titleWidth, std::max(0, maxTitle)) + kSpacing, midY - kInfoBox / 2, kInfoBox,
                     kInfoBox);
    }
    return {};
}

OutlineRowDelegate::Part OutlineRowDelegate::partAt(const OutlineNode& node, const QRect& rect,
                                                    const QPoint& point) const {
    for (const auto part : {Part::toggle, Part::chevron, Part::trash, Part::gateNote}) {
        // The switch and buttons take a few pixels around them too, as a finger would.
        const auto r = partRect(node, rect, part);
        // The null test comes first because growing a null rectangle would give an absent part a
        // small area that takes clicks. Parts lie at least 10 pixels apart, so 3 extra pixels on
        // each side cannot make two of them overlap.
        if (!r.isNull() && r.adjusted(-3, -6, 3, 6).contains(point)) return part;
    }
    return Part::none;
}

// Draws the contents only; the view's drawRow has already painted selection, hover and the
// separator underneath. Each position comes from partRect, so what is drawn is what partAt will
// hit.
void OutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* node = OutlineItemModel::node(index);
    if (!node) return;
    // Built anew for each row, so a change of appearance takes effect at the next repaint without
    // any cached colours to clear.
    const SettingsDesignTokens tokens(appearance_);
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The state is read from the binding at paint time and not stored here. Without a binding or a
    // getter the row counts as on, and with no lock reason its switch is drawn enabled.
    const auto binding = commands_.binding ? commands_.binding(*node) : BoolBinding{};
    const bool on = binding.get ? binding.get() : true;

    const QRectF iconBox(rect.left(), rect.center().y() - kIconBox / 2.0 + 0.5, kIconBox, kIconBox);
    const QColor secondary = tokens.color(Palette::secondaryText);
    const bool header = node->isPackageHeader();
    if (header) {
        paintTintedSymbol(*painter, iconBox.adjusted(3, 3, -3, -3), kPackageHeaderSymbol, secondary);
    } else {
        ActionIconView::paint(*painter, iconBox, node->icon, 16, 1, secondary, customIconsDirectory_);
    }

    const QRect toggle = partRect(*node, rect, Part::toggle);
    const QRect note = partRect(*node, rect, Part::gateNote);
    const int titleLeft = rect.left() + kIconBox + kSpacing;
    // The title ends one spacing before the mark, or before the switch and its 8-pixel margin when
    // there is no mark. Longer text is elided to this width, and the max below keeps the width
    // from going negative in a very narrow row.
    const int titleRight = (note.isNull() ? toggle.left() - 8 : note.left()) - kSpacing;
    const QFont font = SettingsDesignTokens::font(13, header ? std::optional(FontWeight::semibold) : std::nullopt);
    painter->setFont(font);
    // A header's title uses the secondary colour whether it is on or off, so for headers only the
    // switch tells the state.
    painter->setPen(header || !on ? secondary : tokens.color(Palette::primaryText));
    const QRect titleRect(titleLeft, rect.top(), std::max(0, titleRight - titleLeft), rect.height());
    painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(font).elidedText(QString::fromStdString(node->title), Qt::ElideRight, titleRect.width()));

    if (!note.isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 59, 48));
        painter->drawEllipse(QRectF(note).adjusted(1, 1, -1, -1));
        // A short stem with a dot above it forms a white "i" inside the circle.
        painter->setPen(QPen(Qt::white, 1.6));
        const QPointF c = QRectF(note).center();
        painter->drawLine(QPointF(c.x(), c.y() - 0.5), QPointF(c.x(), c.y() + 3));
        painter->drawPoint(QPointF(c.x(), c.y() - 3));
    }

    QuorinToggle::paintSwitch(*painter, toggle, {.on = on, .enabled = !binding.lockReason.has_value()}, tokens);

    if (header) {
        paintTintedSymbol(*painter, QRectF(partRect(*node, rect, Part::trash)).adjusted(2, 2, -2, -2), "trash", secondary);
    } else {
        paintGlyph(*painter, QRectF(partRect(*node, rect, Part::chevron)).adjusted(4, 3, -4, -3), KitGlyph::chevronRight,
                   tokens.color(Palette::tertiaryText), 1.8);
    }
    painter->restore();
}

// Each row gets the same height whatever its content, which setUniformRowHeights in the view
// depends on.
QSize OutlineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
}

// Acts on the release, not the press. Returning true tells the view that the event is used up, so
// its own click handling is skipped; false hands it back for normal selection.
bool OutlineRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const auto* node = OutlineItemModel::node(index);
    if (!node || event->type() != QEvent::MouseButtonRelease) {
        // The press on a control is taken too, so it neither selects nor starts a drag.
        if (node && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const auto part = partAt(*node, option.rect, mouse->position().toPoint());
            // The gate note is left out on purpose of this list of controls: it only offers a
            // tooltip, so a press on it selects or drags the row like a press on the title.
            return part == Part::toggle || part == Part::chevron || part == Part::trash;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    switch (partAt(*node, option.rect, mouse->position().toPoint())) {
        case Part::toggle: {
            const auto binding = commands_.binding ? commands_.binding(*node) : BoolBinding{};
            // A locked switch still takes the click, so it changes nothing and does not fall
            // through to the row.
            if (binding.lockReason || !binding.get) return true;
            // Written through the model and not through the binding's setter, so clicks and the
            // Space key share one path, including the lock test in the view's setOn callback.
            model->setData(index, binding.get() ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        case Part::chevron:
            if (commands_.configure) commands_.configure(*node);
            return true;
        case Part::trash:
            if (commands_.uninstall) commands_.uninstall(*node);
            return true;
        case Part::gateNote:
        case Part::none:
            return false;
    }
    return false;
}

// Picks the text by the control under the pointer. A part the row lacks has a null rectangle, so
// the trash text can appear on headers only and the chevron text on actions only.
bool OutlineRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    const auto* node = OutlineItemModel::node(index);
    if (!node || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    std::optional<std::string> text;
    switch (partAt(*node, option.rect, event->pos())) {
        case Part::gateNote:
            text = gateNote(*node);
            break;
        case Part::trash:
            text = "Uninstall Extension";
            break;
        case Part::toggle:
            // The switch explains itself only while it is locked; otherwise the text stays empty
            // and any tooltip still showing is hidden below.
            text = commands_.binding ? commands_.binding(*node).lockReason : std::nullopt;
            break;
        case Part::chevron:
            text = "Configure " + node->title;
            break;
        case Part::none:
            break;
    }
    if (!text) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), QString::fromStdString(*text), view);
    return true;
}

// The coordinator and the appearance are held by reference and must outlive the view; the
// coordinator is still called from the destructor. The model and the delegate are children of the
// view and are deleted with it.
ActionsOutlineTableView::ActionsOutlineTableView(ActionsOutlineCoordinator& coordinator, OutlineRowCommands commands,
                                                 DesktopAppearance& appearance,
                                                 std::filesystem::path customIconsDirectory, QWidget* parent)
    : QTreeView(parent), coordinator_(coordinator), appearance_(appearance) {
    setObjectName("ActionsOutline");
    setAccessibleName("Actions");
    // Copied before commands is moved into the delegate further down. The model's callbacks would
    // otherwise capture an emptied function.
    auto binding = commands.binding;
    model_ = new OutlineItemModel(
        OutlineItemModel::Switches{
            .isOn = [binding](const OutlineNode& node) { return binding && binding(node).get(); },
            .setOn =
                [binding](const OutlineNode& node, bool on) {
                    if (!binding) return;
                    // The binding is asked again at the moment of writing, so the lock tested is
                    // the current one. keyPressEvent does not look at the lock itself, so this
                    // test is what keeps Space from flipping a locked switch.
                    const auto b = binding(node);
                    if (!b.lockReason) b.set(on);
                },
        },
        this);
    delegate_ = new OutlineRowDelegate(std::move(commands), appearance, std::move(customIconsDirectory), this);
    model_->setDrops({
        .canDrag = [this](const OutlineNode& node) { return coordinator_.canDrag(node); },
        .canDrop =
            [this](const std::vector<std::string>& ids, OutlineDropTarget target) {
                // The question has a side effect: each answer also moves or clears the landing.
                // The plan's own target is stored, which may differ from the place the pointer
                // proposed, so the user sees where the rows would really go.
                const auto plan = coordinator_.validateDrop(ids, target);
                setLanding(plan ? std::optional(plan->target) : std::nullopt);
                return plan.has_value();
            },
        .drop = [this](const std::vector<std::string>& ids, OutlineDropTarget target) {
            // Cleared before the drop is carried out, so no landing that names an old row is left
            // while the coordinator changes the tree.
            setLanding(std::nullopt);
            return coordinator_.acceptDrop(ids, target);
        },
    });
    setModel(model_);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setIndentation(18);
    // Lets the tree measure one row and use that height for the rest. This holds only while
    // sizeHint returns a constant.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // The focus shows as the row's ring (drawRow), not as the style's frame.
    setAllColumnsShowFocus(false);
    // A double click opens the row through the coordinator; without this it would also expand or
    // collapse a group.
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // The landing is painted from the drop rules' answer (paintLanding), not Qt's guess.
    setDropIndicatorShown(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The rows paint their own hover and selection (drawRow); the style's fills stay clear.
    auto p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Highlight, Qt::transparent);
    p.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
    setPalette(p);
    connect(&appearance, &DesktopAppearance::changed, viewport(), qOverload<>(&QWidget::update));

    // The tree also sends these signals when code expands or collapses a row, so the coordinator
    // hears of the expansions it asked for through expand as well.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (const auto* node = OutlineItemModel::node(index)) coordinator_.didExpand(node->id);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (const auto* node = OutlineItemModel::node(index)) coordinator_.didCollapse(node->id);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const auto* node = OutlineItemModel::node(index)) coordinator_.open(*node);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // A reset drops the selection model's connection to the old rows; follow the new one.
        hovered_ = QPersistentModelIndex();
        landing_.reset();
    });
    auto* duplicate = new QAction(tr("Duplicate"), this);
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // The key works only while the outline itself has the focus, so Ctrl+D in another widget of
    // the window does not reach it.
    duplicate->setShortcutContext(Qt::WidgetShortcut);
    connect(duplicate, &QAction::triggered, this, &ActionsOutlineTableView::duplicateSelection);
    addAction(duplicate);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one. The flag filters out changes made by reload and select,
    // so the coordinator hears only of changes that did not come through those two.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!reloading_) coordinator_.selectionDidChange(selectedRowIDs());
    });
    // Done last, so that any call the coordinator makes back into the view finds the model, the
    // delegate and the connections in place.
    coordinator_.attach(this);
}

// Detaches first, so the coordinator is not left with a pointer to a destroyed view.
ActionsOutlineTableView::~ActionsOutlineTableView() { coordinator_.attach(nullptr); }

void ActionsOutlineTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Two quick clicks on a row's switch, chevron or trash are two presses of that control, not
    // a request to open the row: the tree view would report the double click before the
    // delegate could take it.
    const auto index = indexAt(event->position().toPoint());
    if (const auto* node = OutlineItemModel::node(index)) {
        const auto part = delegate_->partAt(*node, visualRect(index), event->position().toPoint());
        if (part == OutlineRowDelegate::Part::toggle || part == OutlineRowDelegate::Part::chevron ||
            part == OutlineRowDelegate::Part::trash) {
            // The event keeps its double-click type when it is passed on, which is why the
            // delegate's editorEvent treats that type as a press too. The release that follows
            // then works the control a second time.
            return mousePressEvent(event);
        }
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void ActionsOutlineTableView::refreshSwitches() { model_->switchesChanged(); }

// Returns the top of the hovered row in viewport pixels, not its row number, so the value changes
// as the outline scrolls.
int ActionsOutlineTableView::hoveredRow() const { return hovered_.isValid() ? visualRect(hovered_).top() : -1; }

// The flag is up while the tree is swapped, so selection changes caused by rows going away are not
// reported as the user's choice.
void ActionsOutlineTableView::reload(const OutlineTree& tree) {
    reloading_ = true;
    model_->setTree(tree);
    reloading_ = false;
}

void ActionsOutlineTableView::expand(const std::string& rootID) {
    const auto index = model_->indexOf(rootID);
    // An id that is not in the current tree is ignored.
    if (index.isValid()) QTreeView::expand(index);
}

std::set<std::string> ActionsOutlineTableView::selectedRowIDs() const {
    std::set<std::string> ids;
    for (const auto& index : selectionModel()->selectedRows()) {
        if (const auto* node = OutlineItemModel::node(index)) ids.insert(node->id);
    }
    return ids;
}

// Replaces the whole selection: an empty set clears it and ids that are not in the tree are
// skipped. The current row, which the keyboard acts on, is not moved. The coordinator is not told,
// since a report back could start a loop.
void ActionsOutlineTableView::select(const std::set<std::string>& ids) {
    QItemSelection selection;
    for (const auto& id : ids) {
        const auto index = model_->indexOf(id);
        // Rows inside a collapsed group have no row to select.
        if (index.isValid() && visualRect(index).isValid()) selection.select(index, index);
    }
    reloading_ = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    reloading_ = false;
}

// Paints the row's background and then lets the tree draw the contents on top. The shape spans the
// viewport from 0, not the indented item, so rows at each level have highlights of equal width.
// The painter is restored first, so the tree does not inherit the pen or render hint set here.
void ActionsOutlineTableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const SettingsDesignTokens tokens(appearance_);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    QPainterPath shape;
    shape.addRoundedRect(highlightShape(row), 10, 10);
    const bool selected = selectionModel()->isSelected(index);
    // Selection wins over hover, so a selected row looks the same with or without the pointer on
    // it.
    if (selected) {
        painter->fillPath(shape, labelColor(tokens, 0.08, 0.11));
    } else if (index == hovered_) {
        painter->fillPath(shape, labelColor(tokens, 0.05, 0.06));
    }
    // The keyboard's row: a ring, drawn only while the outline has the focus.
    if (hasFocus() && index == currentIndex()) tokens.paintFocusRing(*painter, shape);
    painter->setPen(QPen(isDark(tokens) ? QColor(255, 255, 255, 23) : QColor(0, 0, 0, 20), 1));
    // Half a pixel down puts the one-pixel line on the centre of the row's last pixel line: a row
    // at 40 with height 40 has bottom() 79, so it is drawn at 79.5 and stays sharp.
    painter->drawLine(QPointF(row.left() + 12, row.bottom() + 0.5), QPointF(row.right() - 12, row.bottom() + 0.5));
    painter->restore();
    QTreeView::drawRow(painter, option, index);
}

void ActionsOutlineTableView::keyPressEvent(QKeyEvent* event) {
    const auto* node = OutlineItemModel::node(currentIndex());
    // Only plain keys are handled here. With a modifier, or with no current row, the tree view
    // gets the key.
    if (node && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Space) {
            const auto state = model_->data(currentIndex(), Qt::CheckStateRole).toInt();
            model_->setData(currentIndex(), state == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            coordinator_.open(*node);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void ActionsOutlineTableView::setHovered(const QModelIndex& index) {
    if (index == hovered_) return;
    // Kept as a copy, because hovered_ is overwritten next and the old row still has to be
    // repainted to lose its highlight. Full-width strips are updated because the highlight reaches
    // beyond the item's indented rectangle.
    const QModelIndex previous = hovered_;
    hovered_ = index;
    if (previous.isValid()) viewport()->update(QRect(0, visualRect(previous).top(), viewport()->width(), visualRect(previous).height()));
    if (index.isValid()) viewport()->update(QRect(0, visualRect(index).top(), viewport()->width(), visualRect(index).height()));
}

void ActionsOutlineTableView::mouseMoveEvent(QMouseEvent* event) {
    QTreeView::mouseMoveEvent(event);
    setHovered(indexAt(event->position().toPoint()));
}

void ActionsOutlineTableView::wheelEvent(QWheelEvent* event) {
    QTreeView::wheelEvent(event);
    // Scrolling moves the rows under a still pointer and no mouse move follows, so the hovered row
    // is looked up again after the base class has scrolled.
    setHovered(indexAt(viewport()->mapFromGlobal(event->globalPosition().toPoint())));
}

void ActionsOutlineTableView::leaveEvent(QEvent* event) {
    QTreeView::leaveEvent(event);
    setHovered({});
}

std::pair<int, QModelIndex> ActionsOutlineTableView::proposedDrop(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return {-1, QModelIndex()};
    const QRect rect = visualRect(index);
    // Qt's own margins: the outer fifth of a row is above or below it, the middle onto it.
    const int margin = std::clamp(static_cast<int>(std::lround(rect.height() / 5.5)), 2, 12);
    if (point.y() - rect.top() < margin) return {index.row(), index.parent()};
    if (rect.bottom() - point.y() < margin) {
        // Just below an open group is just above its first member.
        if (isExpanded(index) && model_->rowCount(index) > 0) return {0, index};
        return {index.row() + 1, index.parent()};
    }
    return {-1, index};
}

void ActionsOutlineTableView::setLanding(std::optional<OutlineDropTarget> landing) {
    // Drag moves arrive constantly, mostly with the same answer; leaving early avoids repainting
    // the whole viewport for each.
    if (landing == landing_) return;
    landing_ = landing;
    viewport()->update();
}

// Replaces the base version, which would remove the selected rows after a completed move. Here the
// model's drop callback has already done the move, so nothing is removed afterwards. The preview
// shows a single row even when several are dragged.
void ActionsOutlineTableView::startDrag(Qt::DropActions) {
    QModelIndexList indexes;
    for (const auto& index : selectionModel()->selectedRows()) {
        if (model_->flags(index) & Qt::ItemIsDragEnabled) indexes.append(index);
    }
    if (indexes.isEmpty()) return;
    QMimeData* mime = model_->mimeData(indexes);
    if (!mime) return;
    const QRect first = visualRect(indexes.front());
    const QPixmap preview = viewport()->grab(QRect(0, first.top(), viewport()->width(), first.height()));
    // Set before the drag runs, because the enter, move and drop events arrive while exec or the
    // runner is still on the stack, and each of those handlers that could take the drag checks
    // this flag.
    dragging_ = true;
    if (dragRunner_) {
        dragRunner_(mime, preview);
    } else {
        auto* drag = new QDrag(this);
        // The QDrag takes ownership of the data; on the other path the runner does. This method
        // therefore never deletes it.
        drag->setMimeData(mime);
        drag->setPixmap(preview);
        drag->setHotSpot(QPoint(24, first.height() / 2));
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    }
    dragging_ = false;
    // Covers a drag that ends without a drop or leave event on this view, such as one that is
    // cancelled.
    setLanding(std::nullopt);
}

void ActionsOutlineTableView::dragEnterEvent(QDragEnterEvent* event) {
    // Only rows of this outline, dragged now, move here.
    if (!dragging_ || OutlineItemModel::draggedIDs(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    // The base handler is not called, so its state change is made here. It is undone by dropEvent,
    // or by the base class when the drag leaves.
    setState(DraggingState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ActionsOutlineTableView::dragMoveEvent(QDragMoveEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    // Qt's move scrolls near the edges and opens a hovered group; the answer is the rules'.
    QTreeView::dragMoveEvent(event);
    const auto [row, parent] = proposedDrop(event->position().toPoint());
    // Must come after the base call, so that this answer settles both the event and the landing,
    // whatever the base class decided by its own positions.
    if (model_->canDropMimeData(event->mimeData(), Qt::MoveAction, row, 0, parent)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ActionsOutlineTableView::dragLeaveEvent(QDragLeaveEvent* event) {
    QTreeView::dragLeaveEvent(event);
    setLanding(std::nullopt);
}

void ActionsOutlineTableView::dropEvent(QDropEvent* event) {
    const auto [row, parent] = proposedDrop(event->position().toPoint());
    // Uses the same proposedDrop as the drag moves, so the rows land where the last landing was
    // shown for that point. The flag is tested first, so data from elsewhere never reaches the
    // model.
    const bool dropped = dragging_ && model_->dropMimeData(event->mimeData(), Qt::MoveAction, row, 0, parent);
    if (dropped) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // The base dropEvent is not called, so its cleanup is done here. Without it the view would
    // stay in its dragging state and might go on scrolling.
    stopAutoScroll();
    setState(NoState);
    setLanding(std::nullopt);
}

void ActionsOutlineTableView::paintEvent(QPaintEvent* event) {
    // The rows come first so that the landing lies over them. The second painter is opened only
    // after the base call has finished with its own, as a widget takes one painter at a time.
    QTreeView::paintEvent(event);
    if (!landing_) return;
    QPainter painter(viewport());
    paintLanding(painter);
}

// Needs a landing to be set, which paintEvent checks. A target without a row means the top level.
// A target whose row is no longer in the model draws nothing.
void ActionsOutlineTableView::paintLanding(QPainter& painter) const {
    const SettingsDesignTokens tokens(appearance_);
    const QColor accent = tokens.accent();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& target = *landing_;
    const QModelIndex parent = target.row ? model_->indexOf(target.row->id) : QModelIndex();
    if (target.row && !parent.isValid()) return;
    if (target.row && target.childIndex < 0) {
        // Onto a row: the row framed in the accent.
        const QRect r = visualRect(parent);
        QPainterPath shape;
        shape.addRoundedRect(highlightShape(QRect(0, r.top(), viewport()->width(), r.height())), 10, 10);
        QColor fill = accent;
        fill.setAlphaF(0.14f);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(accent, 2));
        painter.drawPath(shape);
        return;
    }
    // Between rows: a line with a ring at its start, at the indent of the rows it lies between.
    const int count = model_->rowCount(parent);
    // The top level has no row that could be closed, so it counts as open.
    const bool open = !parent.isValid() || isExpanded(parent);
    int y = 0;
    int left = 0;
    if (target.childIndex < count && open) {
        const QRect r = visualRect(model_->index(target.childIndex, 0, parent));
        y = r.top();
        left = r.left();
    } else {
        // Past the last child, the line goes below everything shown under that child. If the third
        // and last group is open with two members, a drop at index 3 is drawn under the second
        // member but at the group's own indent. With a closed or empty parent the line goes under
        // the parent, one indent further in. An empty tree has no row to measure and draws
        // nothing.
        const QModelIndex last = count > 0 && open ? lastShownRow(*this, model_->index(count - 1, 0, parent)) : parent;
        if (!last.isValid()) return;
        const QRect r = visualRect(last);
        y = r.bottom() + 1;
        left = count > 0 && open ? visualRect(model_->index(count - 1, 0, parent)).left() : r.left() + indentation();
    }
    painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Above the first row the ring would be cut by the viewport's edge.
    y = std::max(y, 5);
    const QPointF start(left + 8, y);
    painter.drawEllipse(start, 3.5, 3.5);
    // Starts at the ring's edge and not at its centre, so the ring stays hollow.
    painter.drawLine(start + QPointF(3.5, 0), QPointF(viewport()->width() - 8, y));
}

std::vector<const OutlineNode*> ActionsOutlineTableView::commandRows(const OutlineNode& fallback) const {
    auto indexes = selectionModel()->selectedRows();
    // The selection model gives no promise about order, so the rows are sorted by where they are
    // on screen. The pointers returned lead into the model's nodes and to the caller's fallback;
    // they must not be kept across a reload.
    std::sort(indexes.begin(), indexes.end(),
              [this](const QModelIndex& a, const QModelIndex& b) { return visualRect(a).top() < visualRect(b).top(); });
    std::vector<const OutlineNode*> rows;
    for (const auto& index : indexes) {
        if (const auto* node = OutlineItemModel::node(index)) rows.push_back(node);
    }
    if (rows.empty()) rows.push_back(&fallback);
    return rows;
}

void ActionsOutlineTableView::contextMenuEvent(QContextMenuEvent* event) {
    // A menu opened from the keyboard has no useful pointer position, so it opens over the current
    // row, 24 pixels in and at mid height. With no current row openContextMenu finds no node and
    // shows nothing.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = currentIndex();
        const QRect r = visualRect(current);
        openContextMenu(current, viewport()->mapToGlobal(QPoint(r.left() + 24, r.center().y())));
    } else {
        openContextMenu(indexAt(viewport()->mapFromGlobal(event->globalPos())), event->globalPos());
    }
    event->accept();
}

void ActionsOutlineTableView::openContextMenu(const QModelIndex& index, const QPoint& globalPoint) {
    const auto* node = OutlineItemModel::node(index);
    if (!node) return;
    // A click outside the selection makes the clicked row the selection; inside it keeps it.
    if (!selectionModel()->isSelected(index)) {
        // Done before the items are requested, so commandRows and the coordinator already see the
        // new selection. The current row follows with NoUpdate, which moves it without touching
        // the selection, so Space and Ctrl+D then act on the clicked row.
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    const auto items = coordinator_.contextMenu(*node, commandRows(*node));
    if (items.empty()) return;
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName("ActionsOutlineMenu");
    menu->setAccessibleName(tr("Actions"));
    // The menu deletes itself when closed. menu_ is a QPointer and turns null by then, so
    // contextMenu() never returns a dead menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The items carry copies: a rebuild while the menu is open leaves them valid.
    const auto add = [this](QMenu* into, const OutlineMenuItem& item) {
        auto* action = into->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        if (!item.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
        connect(action, &QAction::triggered, this, [this, item] { coordinator_.perform(item); });
    };
    for (const auto& item : items) {
        if (item.command == OutlineMenuItem::Command::separator) {
            menu->addSeparator();
        } else if (!item.submenu.empty()) {
            auto* submenu = menu->addMenu(QString::fromStdString(item.title));
            for (const auto& entry : item.submenu) add(submenu, entry);
        } else {
            add(menu, item);
        }
    }
    menu_ = menu;
    // Returns at once and does not wait for a choice; the chosen item is carried out later by its
    // triggered connection.
    menu->popup(globalPoint);
}

void ActionsOutlineTableView::duplicateSelection() {
    const QModelIndex current = currentIndex();
    const auto* node = OutlineItemModel::node(current);
    if (!node) return;
    // The menu's own Duplicate item, so the key offers exactly what the menu would.
    for (const auto& item : coordinator_.contextMenu(*node, commandRows(*node))) {
        if (item.command == OutlineMenuItem::Command::duplicate && item.enabled) coordinator_.perform(item);
    }
}

}  // namespace app
