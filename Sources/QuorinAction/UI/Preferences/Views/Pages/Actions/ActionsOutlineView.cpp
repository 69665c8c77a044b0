#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsOutlineView.hpp"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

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

QColor labelColor(const SettingsDesignTokens& tokens, double light, double dark) {
    QColor c = tokens.color(Palette::primaryText);
    c.setAlphaF(static_cast<float>(isDark(tokens) ? dark : light));
    return c;
}

QRectF highlightShape(const QRect& row) { return QRectF(row).adjusted(4, 2, -4, -2); }

}  // namespace

OutlineRowDelegate::OutlineRowDelegate(OutlineRowCommands commands, DesktopAppearance& appearance,
                                       std::filesystem::path customIconsDirectory, QObject* parent)
    : QStyledItemDelegate(parent),
      commands_(std::move(commands)),
      appearance_(appearance),
      customIconsDirectory_(std::move(customIconsDirectory)) {}

std::optional<std::string> OutlineRowDelegate::gateNote(const OutlineNode& node) const {
    if (const auto* header = std::get_if<OutlineNode::PackageHeader>(&node.kind)) {
        return header->gatedReason ? extensionGateDescription(*header->gatedReason) : std::nullopt;
    }
    const auto action = node.action();
    if (const auto* gated = dynamic_cast<const core::GatedExtensionAction*>(action.get()))
        return extensionGateDescription(gated->reason());
    return std::nullopt;
}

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
        if (!r.isNull() && r.adjusted(-3, -6, 3, 6).contains(point)) return part;
    }
    return Part::none;
}

void OutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* node = OutlineItemModel::node(index);
    if (!node) return;
    const SettingsDesignTokens tokens(appearance_);
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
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
    const int titleRight = (note.isNull() ? toggle.left() - 8 : note.left()) - kSpacing;
    const QFont font = SettingsDesignTokens::font(13, header ? std::optional(FontWeight::semibold) : std::nullopt);
    painter->setFont(font);
    painter->setPen(header || !on ? secondary : tokens.color(Palette::primaryText));
    const QRect titleRect(titleLeft, rect.top(), std::max(0, titleRight - titleLeft), rect.height());
    painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(font).elidedText(QString::fromStdString(node->title), Qt::ElideRight, titleRect.width()));

    if (!note.isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 59, 48));
        painter->drawEllipse(QRectF(note).adjusted(1, 1, -1, -1));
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

QSize OutlineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
}

bool OutlineRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const auto* node = OutlineItemModel::node(index);
    if (!node || event->type() != QEvent::MouseButtonRelease) {
        // The press on a control is taken too, so it neither selects nor starts a drag.
        if (node && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const auto part = partAt(*node, option.rect, mouse->position().toPoint());
            return part == Part::toggle || part == Part::chevron || part == Part::trash;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    switch (partAt(*node, option.rect, mouse->position().toPoint())) {
        case Part::toggle: {
            const auto binding = commands_.binding ? commands_.binding(*node) : BoolBinding{};
            if (binding.lockReason || !binding.get) return true;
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

ActionsOutlineTableView::ActionsOutlineTableView(ActionsOutlineCoordinator& coordinator, OutlineRowCommands commands,
                                                 DesktopAppearance& appearance,
                                                 std::filesystem::path customIconsDirectory, QWidget* parent)
    : QTreeView(parent), coordinator_(coordinator), appearance_(appearance) {
    setObjectName("ActionsOutline");
    setAccessibleName("Actions");
    auto binding = commands.binding;
    model_ = new OutlineItemModel(
        OutlineItemModel::Switches{
            .isOn = [binding](const OutlineNode& node) { return binding && binding(node).get(); },
            .setOn =
                [binding](const OutlineNode& node, bool on) {
                    if (!binding) return;
                    const auto b = binding(node);
                    if (!b.lockReason) b.set(on);
                },
        },
        this);
    delegate_ = new OutlineRowDelegate(std::move(commands), appearance, std::move(customIconsDirectory), this);
    setModel(model_);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setIndentation(18);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // The focus shows as the row's ring (drawRow), not as the style's frame.
    setAllColumnsShowFocus(false);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The rows paint their own hover and selection (drawRow); the style's fills stay clear.
    auto p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Highlight, Qt::transparent);
    p.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
    setPalette(p);
    connect(&appearance, &DesktopAppearance::changed, viewport(), qOverload<>(&QWidget::update));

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
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!reloading_) coordinator_.selectionDidChange(selectedRowIDs());
    });
    coordinator_.attach(this);
}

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
            return mousePressEvent(event);
        }
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void ActionsOutlineTableView::refreshSwitches() { model_->switchesChanged(); }

int ActionsOutlineTableView::hoveredRow() const { return hovered_.isValid() ? visualRect(hovered_).top() : -1; }

void ActionsOutlineTableView::reload(const OutlineTree& tree) {
    reloading_ = true;
    model_->setTree(tree);
    reloading_ = false;
}

void ActionsOutlineTableView::expand(const std::string& rootID) {
    const auto index = model_->indexOf(rootID);
    if (index.isValid()) QTreeView::expand(index);
}

std::set<std::string> ActionsOutlineTableView::selectedRowIDs() const {
    std::set<std::string> ids;
    for (const auto& index : selectionModel()->selectedRows()) {
        if (const auto* node = OutlineItemModel::node(index)) ids.insert(node->id);
    }
    return ids;
}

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

void ActionsOutlineTableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const SettingsDesignTokens tokens(appearance_);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    QPainterPath shape;
    shape.addRoundedRect(highlightShape(row), 10, 10);
    const bool selected = selectionModel()->isSelected(index);
    if (selected) {
        painter->fillPath(shape, labelColor(tokens, 0.08, 0.11));
    } else if (index == hovered_) {
        painter->fillPath(shape, labelColor(tokens, 0.05, 0.06));
    }
    // The keyboard's row: a ring, drawn only while the outline has the focus.
    if (hasFocus() && index == currentIndex()) tokens.paintFocusRing(*painter, shape);
    painter->setPen(QPen(isDark(tokens) ? QColor(255, 255, 255, 23) : QColor(0, 0, 0, 20), 1));
    painter->drawLine(QPointF(row.left() + 12, row.bottom() + 0.5), QPointF(row.right() - 12, row.bottom() + 0.5));
    painter->restore();
    QTreeView::drawRow(painter, option, index);
}

void ActionsOutlineTableView::keyPressEvent(QKeyEvent* event) {
    const auto* node = OutlineItemModel::node(currentIndex());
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
    setHovered(indexAt(viewport()->mapFromGlobal(event->globalPosition().toPoint())));
}

void ActionsOutlineTableView::leaveEvent(QEvent* event) {
    QTreeView::leaveEvent(event);
    setHovered({});
}

}  // namespace app
