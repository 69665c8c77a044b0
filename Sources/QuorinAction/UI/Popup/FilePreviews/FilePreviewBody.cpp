/*
 * Shows a file inside a popup card as an image, a PDF page, text, or an icon with facts, and lets
 * the user drag the file out. display stores the file, its kind and any metadata, then rebuild
 * empties the layout and fills it again for the current state. Metadata that has not arrived gives
 * a busy bar for images and text, while content that could not be read falls back to the generic
 * view for those two kinds. Mouse presses that the child widgets let through reach the body, which
 * turns a long enough move into a copy drag.
 */
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewBody.hpp"

#include <QApplication>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"

#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardSizing.hpp"

namespace app {

namespace {

/// Images dragged out with the file only up to this size; above it the file's address alone.
constexpr qsizetype maxDraggedImageBytes = 16 * 1024 * 1024;

/// An image scaled to fit its box, never enlarged; small images sit on a tile, others are
/// clipped round and outlined.
class FittedImage final : public QWidget {
public:
    FittedImage(QImage image, QSize ownSize, bool dark, QWidget* parent)
        : QWidget(parent), image_(std::move(image)), ownSize_(ownSize), dark_(dark) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Presses pass through to the body, which needs them to start a file drag.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return ownSize_.boundedTo(QSize(460, 380)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const bool small = ownSize_.width() <= 160 && ownSize_.height() <= 160;
        // Bounding the box by the image's own size is what prevents enlarging. In a 400x400
        // widget, an 800x600 image becomes 400x300, while a 100x50 one gets a 100x50 box and keeps
        // its size.
        const QSizeF fitted = QSizeF(ownSize_).scaled(QSizeF(size()).boundedTo(QSizeF(ownSize_)), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(QRectF(rect()).center());
        const QColor primary = dark_ ? Qt::white : Qt::black;
        if (small) {
            // The tile leaves 18 pixels at each side and 14 above and below, but has a minimum
            // size. A 100x50 image gets 136x86, a 16x16 one 110x86.
            QRectF tile(0, 0, std::max(110.0, 36 + fitted.width()), std::max(86.0, 28 + fitted.height()));
            tile.moveCenter(target.center());
            QColor fill = primary;
            fill.setAlphaF(dark_ ? 0.06f : 0.04f);
            QColor stroke = primary;
            stroke.setAlphaF(dark_ ? 0.12f : 0.07f);
            painter.setPen(QPen(stroke, 1));
            painter.setBrush(fill);
            // The outline is one pixel wide and centred on its path, so moving the path in by half
            // a pixel keeps the whole stroke inside the tile.
            painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            painter.drawImage(target, image_);
            return;
        }
        QPainterPath clip;
        clip.addRoundedRect(target, 8, 8);
        // The clip is undone before the outline is drawn, or it would cut into the stroke at the
        // edge.
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(target, image_);
        painter.restore();
        QColor stroke = primary;
        stroke.setAlphaF(dark_ ? 0.16f : 0.08f);
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(target.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QImage image_;
    QSize ownSize_;
    bool dark_;
};

// The label belongs to `parent`, so callers only add it to a layout. It ignores the mouse, which
// keeps the text usable as a handle for dragging the file.
QLabel* label(const QString& text, double pixelSize, int weight, QColor color, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setFont(QtTextMeasurer::font({pixelSize, weight, false, 0}));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    result->setAlignment(Qt::AlignCenter);
    result->setAttribute(Qt::WA_TransparentForMouseEvents);
    return result;
}

// Multiplies the existing alpha instead of replacing it: a colour at 0.5 faded by 0.6 ends at 0.3.
QColor faded(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

}  // namespace

FilePreviewBody::FilePreviewBody(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(16, 8, 16, 8);
    layout_->setSpacing(8);
    name_ = palette().color(QPalette::WindowText);
    secondary_ = faded(name_, 0.6);
}

void FilePreviewBody::display(const core::FileOutputPayload& file, core::FileOutputKind kind,
                              const std::optional<FilePreviewMetadata>& metadata) {
    file_ = file;
    kind_ = kind;
    if (metadata) metadata_ = metadata;
    rebuild();
}

// Only stores the colours. Widgets already built keep theirs until the next rebuild, so call this
// before display.
void FilePreviewBody::setColors(QColor name, QColor secondary, bool dark) {
    name_ = name;
    secondary_ = secondary;
    dark_ = dark;
}

// The button exists only in the generic view and only with an action set, so a change of action
// needs a rebuild once there is a file.
void FilePreviewBody::setPreviewAction(std::function<void()> onPreview) {
    onPreview_ = std::move(onPreview);
    if (file_) rebuild();
}

QString FilePreviewBody::caption() const { return caption_; }

void FilePreviewBody::clear() {
    // takeAt hands over the layout item but not the widget in it, so the two are disposed of
    // separately; stretches have no widget. It returns null when the layout is empty, which ends
    // the loop.
    while (auto* item = layout_->takeAt(0)) {
        if (auto* widget = item->widget()) {
            // Gone from sight now; deleted once the event loop turns.
            widget->hide();
            // Deferred because a rebuild may be reached from a signal of one of these widgets,
            // such as the preview button's click when its action leads back into display.
            widget->deleteLater();
        }
        delete item;
    }
}

void FilePreviewBody::rebuild() {
    clear();
    if (!file_) return;
    const QString name = QString::fromStdString(file_->displayName());
    const QString size = metadata_ ? metadata_->sizeText : QString();
    caption_ = size.isEmpty() ? name : name + QStringLiteral(" • ") + size;

    auto addCaption = [&] {
        auto* row = label(caption_, 11.5, 500, faded(name_, 0.85), this);
        // File names are not markup: without this, QLabel would guess the format and could render
        // a name containing tags as rich text.
        row->setTextFormat(Qt::PlainText);
        layout_->addWidget(row);
    };
    auto addLoading = [&] {
        auto* busy = new QProgressBar(this);
        // An empty range makes Qt draw a busy indicator instead of a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setMaximumSize(120, 6);
        layout_->addStretch();
        layout_->addWidget(busy, 0, Qt::AlignCenter);
        layout_->addStretch();
        shown_ = Shown::loading;
    };
    auto addGeneric = [&] {
        layout_->addStretch();
        QIcon icon;
        if (metadata_) {
            // Icons are tried from specific to general: the metadata's theme icon, its generic
            // theme icon, then the icon provider's choice for the path.
            icon = QIcon::fromTheme(metadata_->iconName, QIcon::fromTheme(metadata_->genericIconName));
        }
        if (icon.isNull()) icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(file_->url().string())));
        if (!icon.isNull()) {
            auto* iconLabel = new QLabel(this);
            iconLabel->setPixmap(icon.pixmap(54, 54));
            iconLabel->setAlignment(Qt::AlignCenter);
            layout_->addWidget(iconLabel);
        }
        auto* nameLabel = label(name, 13, 600, name_, this);
        nameLabel->setTextFormat(Qt::PlainText);
        layout_->addWidget(nameLabel);
        QStringList facts;
        if (metadata_ && !metadata_->typeText.isEmpty()) facts << metadata_->typeText;
        if (!size.isEmpty()) facts << size;
        if (!facts.isEmpty()) {
            auto* factsLabel = label(facts.join(QStringLiteral(" • ")), 11, 400, faded(name_, 0.65), this);
            factsLabel->setTextFormat(Qt::PlainText);
            layout_->addWidget(factsLabel);
        }
        if (onPreview_) {
            auto* button = new QPushButton(QString::fromStdString(core::L("Preview")) + QStringLiteral("  ␣"), this);
            button->setObjectName(QStringLiteral("previewButton"));
            button->setToolTip(QString::fromStdString(core::L("Preview file (Space)")));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            // The member is read at click time and may be empty by then, hence the second test.
            connect(button, &QPushButton::clicked, this, [this] {
                if (onPreview_) onPreview_();
            });
            layout_->addWidget(button, 0, Qt::AlignCenter);
        }
        layout_->addStretch();
        shown_ = Shown::generic;
    };

    switch (kind_) {
        case core::FileOutputKind::image:
            // Missing metadata means still loading; metadata with a null image means there is no
            // picture to show.
            if (!metadata_) {
                addLoading();
            } else if (metadata_->image.isNull()) {
                addGeneric();
            } else {
                layout_->addWidget(new FittedImage(metadata_->image, metadata_->imageSize, dark_, this), 1);
                addCaption();
                shown_ = Shown::image;
            }
            break;
        case core::FileOutputKind::pdf: {
            // An unreadable PDF leaves the frame empty, as a document view without a document.
            const QImage page = metadata_ ? metadata_->pageImage : QImage();
            // Matters only without a page image, when it sizes the empty frame. With no page size
            // either, 1x1 counts as small and yields the minimum 110x86 tile.
            const QSize own = metadata_ && metadata_->pageSize ? metadata_->pageSize->toSize() : QSize(1, 1);
            layout_->addWidget(new FittedImage(page, page.isNull() ? own : page.size(), dark_, this), 1);
            addCaption();
            shown_ = Shown::pdf;
            break;
        }
        case core::FileOutputKind::text:
            // Metadata may arrive before the text does: with neither a text nor a failure
            // reported, the view keeps waiting. Only a reported failure leads to the generic view.
            if (!metadata_ || (!metadata_->text && !metadata_->textFailed)) {
                addLoading();
            } else if (metadata_->text) {
                auto* text = new QPlainTextEdit(QString::fromStdString(*metadata_->text), this);
                text->setReadOnly(true);
                text->setFrameShape(QFrame::NoFrame);
                text->setFont(QtTextMeasurer::font(ResultCardSizing::fileTextFont()));
                // Leaves the viewport unpainted so that the card behind the text shows through.
                text->viewport()->setAutoFillBackground(false);
                QPalette palette = text->palette();
                palette.setColor(QPalette::Text, name_);
                text->setPalette(palette);
                layout_->addWidget(text, 1);
                if (metadata_->textTruncated) {
                    auto* note = label(QString::fromStdString(core::L("Preview truncated")), 10.5, 500, secondary_, this);
                    note->setAlignment(Qt::AlignLeft);
                    layout_->addWidget(note);
                }
                shown_ = Shown::text;
            } else {
                addGeneric();
            }
            break;
        case core::FileOutputKind::other:
            addGeneric();
            break;
    }
    // A widget added to a shown parent would show only at the event loop's next turn.
    for (int index = 0; index < layout_->count(); ++index) {
        if (auto* widget = layout_->itemAt(index)->widget()) widget->show();
    }
}

void FilePreviewBody::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressPoint_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void FilePreviewBody::mouseMoveEvent(QMouseEvent* event) {
    // The live button state is tested as well, so a pressed_ left over from an earlier press
    // starts no drag.
    if (!pressed_ || !file_ || !(event->buttons() & Qt::LeftButton)) return;
    // Horizontal and vertical travel are added: with a drag distance of 10, a move of 6 and 3 is
    // still a click, 6 and 4 starts the drag.
    if ((event->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before exec, which runs its own event loop until the drop, so one press starts one
    // drag at most.
    pressed_ = false;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(file_->url().string()))});
    // The limit applies to decoded pixels, not the file's size on disk. At 4 bytes a pixel,
    // 2000x2000 takes 16,000,000 bytes and fits under 16,777,216; 2100x2100 takes 17,640,000 and
    // goes as an address only.
    if (metadata_ && !metadata_->image.isNull() && metadata_->image.sizeInBytes() <= maxDraggedImageBytes) {
        mime->setImageData(metadata_->image);
    }
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, and Qt disposes of the drag object itself after
    // exec, so neither is deleted here.
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

}  // namespace app
