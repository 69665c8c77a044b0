/*
 * Shows the owner's rows in a column and turns drags and key presses into move requests. A row
 * hands its gesture to the list, the list works out a gap and calls the move handler, and the
 * order on screen changes when the owner answers with setIds(), which rebuilds the rows. While a
 * drag runs, the dragged id and the list's random token together decide whether an incoming drag
 * is its own. The handler may call setIds() from inside a row's event, so old rows are deleted
 * later, not at once.
 */
#include "QuorinAction/UI/Preferences/Kit/ReorderableRows.hpp"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <cmath>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Model/RowReordering.hpp"

namespace app {

namespace {

// The accent bar over the gap a dragged row would land in; it never takes the pointer.
class InsertionBar final : public QWidget {
  public:
    InsertionBar(DesktopAppearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), SettingsDesignTokens(appearance_).accent());
    }

  private:
    DesktopAppearance& appearance_;
};

QPixmap dragPreview(const QString& title, const QColor& color, double ratio) {
    const QFont font = SettingsDesignTokens::font(12, FontWeight::medium);
    const QFontMetricsF metrics(font);
    const QSizeF size(std::ceil(metrics.horizontalAdvance(title)) + 12, std::ceil(metrics.height()) + 12);
    // The pixmap is allocated in device pixels but painted in logical ones: a title 80 wide gives
    // a picture 92 wide, and 184 pixels at a ratio of 2.
    QPixmap pixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter | Qt::TextSingleLine, title);
    return pixmap;
}

}  // namespace

// The list's wrapper around one of the owner's rows: it starts the row's drag, takes the
// keyboard moves and draws the focus ring.
class ReorderableRows::Row final : public QWidget {
  public:
    Row(ReorderableRows& list, std::string id, QWidget* content)
        : QWidget(&list), list_(list), id_(std::move(id)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the content a child of this row, so the owner's widget is destroyed
        // along with its wrapper.
        if (content) layout->addWidget(content);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(list_.previewTitle_(id_));
    }

    const std::string& id() const { return id_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pressedAt_ = event->position();
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A press becomes a drag only after the pointer has travelled the platform's distance, so
        // a slightly shaky click does not lift the row.
        if (pressedAt_ && (event->buttons() & Qt::LeftButton) &&
            (event->position() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, since the call below does not return until the drag
            // ends and the release may never reach this row. A drop can also lead to this row
            // being deleted meanwhile, so nothing of it is touched afterwards.
            pressedAt_.reset();
            list_.startDrag(id_);
            return;
        }
        QWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        pressedAt_.reset();
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The modifiers must be Alt alone; other combinations go on to the base class.
        if (event->modifiers() == Qt::AltModifier &&
            (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            list_.moveByKeyboard(id_, event->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        // The ring is painted only with focus, so gaining or losing it needs a repaint.
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        SettingsDesignTokens(list_.appearance_).paintFocusRing(painter, ring);
    }

  private:
    ReorderableRows& list_;
    std::string id_;
    std::optional<QPointF> pressedAt_;
};

ReorderableRows::ReorderableRows(RowFactory row, PreviewTitle previewTitle, MoveHandler onMove,
                                 DesktopAppearance& appearance, double dividerInset, QWidget* parent)
    : QWidget(parent),
      makeRow_(std::move(row)),
      previewTitle_(std::move(previewTitle)),
      onMove_(std::move(onMove)),
      appearance_(appearance),
      dividerInset_(dividerInset),
      token_(QByteArray::number(QRandomGenerator::global()->generate64(), 16)) {
    setAcceptDrops(true);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    bar_ = new InsertionBar(appearance_, this);
    dragRunner_ = [](QWidget* source, QMimeData* mime, const QPixmap& preview) {
        // The drag is a child of its source and may be gone when exec() returns, so the guarded
        // pointer is checked before deleting it.
        QPointer<QDrag> drag = new QDrag(source);
        drag->setMimeData(mime);
        drag->setPixmap(preview);
        drag->exec(Qt::MoveAction);
        if (drag) drag->deleteLater();
    };
    connect(&appearance_, &DesktopAppearance::changed, bar_, qOverload<>(&QWidget::update));
}

QString ReorderableRows::rowMimeType() { return QStringLiteral("application/x-velloq-reorderable-row"); }

void ReorderableRows::setIds(std::vector<std::string> ids) {
    // Noted by id and before the rows are hidden, because hiding the focused row takes its focus
    // away and the new row will be another widget.
    std::optional<std::string> focused;
    for (const auto& row : rows_) {
        if (row && row->hasFocus()) focused = static_cast<Row*>(row.data())->id();
    }
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The move may have come from this very row's key handler, so it is deleted once
            // control is back in the event loop. It stays a child of the list until then and has
            // to be hidden by hand.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    ids_ = std::move(ids);
    for (std::size_t index = 0; index < ids_.size(); ++index) {
        auto* row = new Row(*this, ids_[index], makeRow_(ids_[index]));
        rows_.emplace_back(row);
        layout_->addWidget(row);
        // Dividers go between rows only: three rows get two, and a single row gets none.
        if (index + 1 < ids_.size()) {
            layout_->addWidget(
                new SettingsDivider(appearance_,
                                    SettingsDivider::Style{dividerInset_, dividerInset_, 1,
                                                           SettingsDesignRules::Palette::rowDivider},
                                    this));
        }
    }
    // Shown now rather than when the layout next runs, so the moved row takes the focus back.
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (isVisible()) rows_[index]->show();
        // With no row focused before, the empty optional equals no id, so the focus is left where
        // it is. The same holds when the focused id is not in the new list.
        if (focused == ids_[index]) rows_[index]->setFocus(Qt::OtherFocusReason);
    }
    // The new rows were created after the bar and would otherwise lie on top of it.
    bar_->raise();
}

QWidget* ReorderableRows::rowWidget(const std::string& id) const {
    for (const auto& row : rows_) {
        // The cast holds because setIds() alone fills the vector, and only with Row objects.
        if (row && static_cast<Row*>(row.data())->id() == id) return row;
    }
    return nullptr;
}

// Top and bottom of each row in the list's own coordinates, the same ones the drag events report;
// dividers lie between the spans.
std::vector<RowReordering::Span> ReorderableRows::rowSpans() const {
    std::vector<RowReordering::Span> spans;
    for (const auto& row : rows_) {
        if (row)
            spans.push_back({static_cast<double>(row->y()), static_cast<double>(row->y() + row->height())});
    }
    return spans;
}

int ReorderableRows::gapAt(double y) const { return RowReordering::insertionGap(y, rowSpans()); }

void ReorderableRows::showGap(std::optional<int> gap) {
    insertionGap_ = gap;
    const auto y = gap ? RowReordering::insertionY(*gap, rowSpans()) : std::nullopt;
    if (!y) {
        bar_->hide();
        return;
    }
    // Two pixels high, centred on the gap.
    bar_->setGeometry(0, static_cast<int>(std::lround(*y)) - 1, width(), 2);
    bar_->raise();
    bar_->show();
}

void ReorderableRows::startDrag(const std::string& id) {
    // Set before the drag runs, because the drag events that arrive during the run check it
    // through ownsDrag().
    draggingID_ = id;
    auto* mime = new QMimeData;
    mime->setText(QString::fromStdString(id));
    mime->setData(rowMimeType(), token_);
    const QColor color = SettingsDesignTokens(appearance_).color(SettingsDesignRules::Palette::primaryText);
    // Returns when the drag is over. By then a drop may have replaced the rows, and `id` refers to
    // a string inside one of them, so it is not read after this call.
    dragRunner_(this, mime, dragPreview(previewTitle_(id), color, devicePixelRatioF()));
    // The drag has ended, on this list or anywhere else: a later drag of someone else's text
    // must not be taken for this row.
    draggingID_.reset();
    showGap(std::nullopt);
}

bool ReorderableRows::ownsDrag(const QMimeData* mime) const {
    // Both must hold: the token rules out rows of another list, and the id rules out anything
    // arriving when no drag of this list is running.
    return draggingID_ && mime && mime->data(rowMimeType()) == token_;
}

void ReorderableRows::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void ReorderableRows::dragMoveEvent(QDragMoveEvent* event) {
    if (!ownsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    showGap(gapAt(event->position().y()));
}

void ReorderableRows::dragLeaveEvent(QDragLeaveEvent*) { showGap(std::nullopt); }

void ReorderableRows::dropEvent(QDropEvent* event) {
    if (!ownsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    // Copied before the reset below empties it. The gap is also taken first, while the rows still
    // stand as the user saw them.
    const std::string id = *draggingID_;
    const int gap = gapAt(event->position().y());
    draggingID_.reset();
    showGap(std::nullopt);
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Called last, with the drag state cleared and the event answered, since the owner may rebuild
    // the rows from here.
    onMove_(id, gap);
}

void ReorderableRows::moveByKeyboard(const std::string& id, int step) {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) return;
    const int index = static_cast<int>(found - ids_.begin());
    // Up lands above the row before; down below the row after (gaps count before the move).
    const int gap = step < 0 ? index - 1 : index + 2;
    // Stops at both ends. In a list of four, the first row moving up asks for gap -1 and the last
    // moving down for gap 5, and both are dropped; the third row asks for gap 1 or gap 4.
    if (gap < 0 || gap > static_cast<int>(ids_.size())) return;
    onMove_(id, gap);
}

}  // namespace app
