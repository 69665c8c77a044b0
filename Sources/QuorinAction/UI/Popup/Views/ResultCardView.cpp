/*
 * Builds the result card (header, text or file preview, footer, resize grips) and keeps it in step
 * with a ResultCardModel. New inputs go through setInputs() into the model, then render() pushes
 * the model's state to each part and fits the card's size. Keys and footer clicks become a
 * command, which run() carries out through the callbacks before rendering again. The fade and the
 * two springs call layoutFooter() on their frames, which places the footer from what
 * footerMotion() works out. File previews load asynchronously, start only once the card is
 * visible, and return through applyPreview(). A callback may delete the card, so run() checks that
 * it still exists before touching it.
 */
#include "QuorinAction/UI/Popup/Views/ResultCardView.hpp"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/LayeredGlass.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewBody.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewLoad.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"
#include "QuorinAction/UI/Popup/Views/CardFooterButton.hpp"
#include "QuorinAction/UI/Popup/Views/PopupResizeHandles.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardHeader.hpp"

namespace app {

namespace {

QString localizedCardText(const char* english) { return QString::fromStdString(core::L(english)); }
QString cardQString(const std::string& text) { return QString::fromStdString(text); }

QColor toQColor(const PopupRGBA& rgba) {
    return QColor::fromRgbF(static_cast<float>(rgba.red), static_cast<float>(rgba.green),
                            static_cast<float>(rgba.blue), static_cast<float>(rgba.alpha));
}

// Scales the alpha the colour already has instead of replacing it: black at alpha 217 with opacity
// 0.55 ends near 119.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

/// The change colours: insertions green, deletions red, brighter on dark.
QColor insertionColor(bool dark) { return dark ? QColor::fromRgbF(0.35f, 0.82f, 0.5f) : QColor::fromRgbF(0.11f, 0.53f, 0.24f); }
QColor deletionColor(bool dark) { return dark ? QColor::fromRgbF(0.98f, 0.47f, 0.47f) : QColor::fromRgbF(0.74f, 0.15f, 0.15f); }

/// The follow-up row's rounded field: a faint fill in a hairline, its parts inside the line's
/// pixel. Painted here rather than by a style sheet, which would bring Qt's whole style-sheet
/// machinery into the card for one rounded box.
class FollowUpRowFrame final : public QFrame {
public:
    explicit FollowUpRowFrame(QWidget* parent) : QFrame(parent) { setContentsMargins(1, 1, 1, 1); }

    void setColors(QColor fill, QColor border) {
        // renderFooter() calls this on every render while the row shows, so equal colours must not
        // cause a repaint.
        if (fill == fill_ && border == border_) return;
        fill_ = fill;
        border_ = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr double radius = 6;
        // A thin pen along the edge pixel's centre: the hairline the row has always had.
        constexpr double lineWidth = 0.75;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(outline, fill_);
        painter.setPen(QPen(border_, lineWidth));
        painter.setBrush(Qt::NoBrush);
        // The line runs half a pixel inside the edge, so its radius shrinks by the same half, 6 to
        // 5.5, and its corners stay parallel to the fill's.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }

private:
    QColor fill_ = Qt::transparent;
    QColor border_ = Qt::transparent;
};

// No value means the card has no use for the key, and the callers then leave the event to Qt.
// Modifiers are not looked at here; the callers pass Ctrl and Shift to the model beside the key.
std::optional<ResultCardKey> cardKey(int key) {
    switch (key) {
        case Qt::Key_Escape: return ResultCardKey::escape;
        case Qt::Key_D: return ResultCardKey::d;
        case Qt::Key_S: return ResultCardKey::s;
        case Qt::Key_Space: return ResultCardKey::space;
        case Qt::Key_C: return ResultCardKey::c;
        case Qt::Key_Return:
        case Qt::Key_Enter: return ResultCardKey::returnKey;
        default: return std::nullopt;
    }
}

}  // namespace

ResultCardView::ResultCardView(Inputs inputs, Callbacks callbacks, Services services, QWidget* parent)
    : QWidget(parent),
      model_([&] {
          // The payload alone is enough to start the model. The other inputs, and which callbacks
          // exist, reach it through setInputs() at the end of the constructor.
          ResultCardModel::Inputs in;
          in.payload = inputs.payload;
          return in;
      }()),
      callbacks_(std::move(callbacks)),
      services_(std::move(services)),
      scheme_(inputs.colorScheme),
      buttonsFade_(services_.clock, PaletteFade::cardChromeSeconds, services_.reduceMotion),
      footerSpring_(services_.clock, PopupSpring::footerResponse, PopupSpring::footerDamping,
                    services_.reduceMotion),
      rowSpring_(services_.clock, PopupSpring::followUpRowResponse, PopupSpring::followUpRowDamping,
                 services_.reduceMotion) {
    // One loader serves the card for its whole life; startPreviewLoad() cancels or restarts it as
    // the payload's file changes.
    previewLoad_ = std::make_unique<FilePreviewLoad>(services_.previewLauncher);

    // The card paints a rounded shape, so the corners outside it have to stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(localizedCardText("Result card"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto dismiss = [this] {
        // Closes straight away: no follow-up cancel or clearing first, unlike Escape.
        if (callbacks_.onDismiss) {
            callbacks_.onDismiss();
        } else if (callbacks_.onExit) {
            callbacks_.onExit();
        }
    };
    // The five functions match ResultCardHeader::Callbacks by position: back, diff toggle, pin,
    // close, drag. The first four share a signature, so a changed order on either side would still
    // compile and swap the buttons.
    header_ = new ResultCardHeader({[this] {
                                        if (callbacks_.onExit) callbacks_.onExit();
                                    },
                                    [this] {
                                        model_.toggleDiff();
                                        render();
                                    },
                                    [this] {
                                        if (callbacks_.onPin) callbacks_.onPin();
                                    },
                                    dismiss,
                                    [this](ResultCardDragPhase phase, core::Point at) {
                                        if (callbacks_.onDrag) callbacks_.onDrag(phase, at);
                                    }},
                                   services_.clock, services_.reduceMotion, this);
    layout->addWidget(header_);

    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    // Nobody edits the answer: every streamed piece would otherwise also be kept as an undo step.
    text_->setUndoRedoEnabled(false);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->viewport()->setAutoFillBackground(false);
    text_->setAutoFillBackground(false);
    text_->setFont(QtTextMeasurer::font(ResultCardSizing::bodyFont()));
    // The padding comes from the root frame's margins, set in renderBody(); a document margin as
    // well would add to it.
    text_->document()->setDocumentMargin(0);
    // With the focus in the text, key presses go to the text view first. The filter gives the card
    // its turn before them.
    text_->installEventFilter(this);
    text_->setAccessibleName(localizedCardText("Result text"));
    layout->addWidget(text_, 1);

    fileBody_ = new FilePreviewBody(this);
    // The payload is read at the moment of the click, so the action follows a change of file
    // without being set again.
    fileBody_->setPreviewAction([this] {
        if (model_.payload().file) presenter().toggle(model_.payload().file->url());
    });
    // Shares the stretch with the text view. renderBody() shows just one of the two, and that one
    // takes the room between header and footer.
    layout->addWidget(fileBody_, 1);

    // The footer places its parts itself: the field widens over the row while the buttons
    // slide out past its trailing edge, which a box layout cannot show.
    footer_ = new QWidget(this);
    footer_->setFixedHeight(static_cast<int>(ResultCardSizing::footerHeight));
    // The footer has no layout of its own to react to a new width or to buttons that change size,
    // so the filter calls layoutFooter() for it.
    footer_->installEventFilter(this);

    followUpRow_ = new FollowUpRowFrame(footer_);
    followUpRow_->setObjectName(QStringLiteral("followUpRow"));
    auto* rowLayout = new QHBoxLayout(followUpRow_);
    rowLayout->setContentsMargins(8, 0, 8, 0);
    rowLayout->setSpacing(6);
    followUpIndicator_ = new QLabel(followUpRow_);
    followUpIndicator_->setFixedSize(14, 14);
    followUpIndicator_->setAlignment(Qt::AlignCenter);
    indicatorOpacity_ = new QGraphicsOpacityEffect(followUpIndicator_);
    followUpIndicator_->setGraphicsEffect(indicatorOpacity_);
    followUpField_ = new QLineEdit(followUpRow_);
    followUpField_->setFrame(false);
    followUpField_->setFont(QtTextMeasurer::font({12.5, 400, false, 0}));
    followUpField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    followUpField_->installEventFilter(this);
    followUpField_->setAccessibleName(localizedCardText("Follow-up instruction"));
    send_ = new QToolButton(followUpRow_);
    send_->setAutoRaise(true);
    send_->setIcon(SymbolIcons::icon("arrow.up.circle.fill"));
    send_->setIconSize(QSize(17, 17));
    send_->setFixedHeight(22);
    send_->setToolTip(localizedCardText("Send follow-up (Return)"));
    send_->setAccessibleName(localizedCardText("Send follow-up"));
    // Without focus of its own, the button leaves the focus in the field and is no stop for the
    // Tab key.
    send_->setFocusPolicy(Qt::NoFocus);
    sendOpacity_ = new QGraphicsOpacityEffect(send_);
    send_->setGraphicsEffect(sendOpacity_);
    rowLayout->addWidget(followUpIndicator_);
    rowLayout->addWidget(followUpField_, 1);
    rowLayout->addWidget(send_);
    buttons_ = new QWidget(footer_);
    auto* buttonsLayout = new QHBoxLayout(buttons_);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(6);
    buttonsOpacity_ = new QGraphicsOpacityEffect(buttons_);
    buttons_->setGraphicsEffect(buttonsOpacity_);
    layout->addWidget(footer_);
    // All three animations share one handler, because footerMotion() combines their values: a
    // frame of one has to place the parts with the current values of the others.
    buttonsFade_.setOnFrame([this] { layoutFooter(); });
    footerSpring_.setOnFrame([this] { layoutFooter(); });
    rowSpring_.setOnFrame([this] { layoutFooter(); });

    // Any change, typed or set by assistive technology; the card's own sync of the field to the
    // model changes nothing.
    connect(followUpField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.toStdString() == model_.followUp()) return;
        model_.setFollowUp(text.toStdString());
        renderFooter();
    });
    connect(send_, &QToolButton::clicked, this, [this] {
        // The clicked signal carries no modifiers, so Shift is read from the application and
        // handed to the model as a flag.
        run(model_.handleFollowUpReturn(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier));
    });

    // The tint given here is provisional: the theme is stored only in setInputs(), and render()
    // then tints the grips again.
    grips_ = new PopupResizeHandles(
        foreground(), localizedCardText("Resize result card"),
        [this](PopupResizeEdge edge, ResultCardDragPhase phase, core::Point at) {
            if (callbacks_.onResize) callbacks_.onResize(edge, phase, at);
        },
        this);
    // With the card as the receiver, Qt drops the connection when the card is destroyed.
    connect(&services_.appearance, &DesktopAppearance::changed, this, [this] { render(); });

    // Has to come last, since it renders and so touches every part made above. It may also call
    // onSizeChanged before the constructor returns, when the owner holds no pointer to the card
    // yet; ResultCardSurface::cardSizeChanged() checks for that.
    setInputs(std::move(inputs));
}

// The presenter is a service from outside that the card does not own. A card that was never shown
// leaves alone whatever the presenter has open.
ResultCardView::~ResultCardView() {
    if (appeared_) presenter().close();
}

PreviewPresenter& ResultCardView::presenter() const { return services_.presenter; }

// Takes the whole set of inputs each time, not a change to the last one. The model learns here
// which optional callbacks are set. It must hold the new payload before startPreviewLoad() and
// render() run, as both read it from there.
void ResultCardView::setInputs(Inputs inputs) {
    ResultCardModel::Inputs in;
    in.payload = std::move(inputs.payload);
    in.canPaste = inputs.canPaste;
    in.maxSize = inputs.maxSize;
    in.isUserSized = inputs.isUserSized;
    in.isPinned = inputs.isPinned;
    in.hasSave = static_cast<bool>(callbacks_.onSave);
    in.hasFollowUp = static_cast<bool>(callbacks_.onFollowUp);
    in.hasCancelFollowUp = static_cast<bool>(callbacks_.onCancelFollowUp);
    theme_ = std::move(inputs.effectiveTheme);
    scheme_ = inputs.colorScheme;
    model_.setInputs(std::move(in));
    startPreviewLoad();
    render();
}

// With no theme passed in, one is worked out from the scheme that isDark() reports, which in that
// case is the desktop's.
QString ResultCardView::effectiveTheme() const {
    if (!theme_.empty()) return cardQString(theme_);
    return cardQString(PopupThemeModel::effectiveTheme("classic", "system", isDark()));
}

// The passed scheme counts only together with a passed theme. Without a theme the desktop decides,
// so a change of its appearance shows at the next render.
bool ResultCardView::isDark() const {
    if (!theme_.empty()) return scheme_ == PopupColorScheme::dark;
    return services_.appearance.effectiveScheme() == ColorScheme::dark;
}

// A theme with a fixed colour wins; otherwise near-white or near-black is used by scheme. The
// opacity multiplies the base alpha, so 0.85 on the light scheme's 217 gives about 184, not 217.
QColor ResultCardView::foreground(double opacity) const {
    const auto color = PopupThemeModel::restForeground(effectiveTheme().toStdString());
    if (color.kind == PopupColor::Kind::fixed) return withOpacity(toQColor(color.rgba), opacity);
    return withOpacity(isDark() ? QColor(255, 255, 255, 230) : QColor(0, 0, 0, 217), opacity);
}

QColor ResultCardView::secondary() const {
    const auto color = PopupThemeModel::restSecondary(effectiveTheme().toStdString());
    if (color.kind == PopupColor::Kind::fixed) return toQColor(color.rgba);
    return isDark() ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 140);
}

QColor ResultCardView::accent() const { return services_.appearance.controlAccent(); }

// Gives null when the current set lacks the button. Do not keep the pointer: renderFooter()
// deletes the widgets when it rebuilds the set.
QAbstractButton* ResultCardView::footerButton(ResultCardButton button) const {
    for (const auto& [kind, widget] : buttonWidgets_) {
        if (kind == button) return widget;
    }
    return nullptr;
}

// Rounds up just as updateSize() does, so the hint equals the fixed size: a height of 180.2 gives
// 181 in both.
QSize ResultCardView::sizeHint() const {
    return {static_cast<int>(std::ceil(size_.width)), static_cast<int>(std::ceil(size_.height))};
}

// Starts at most one load for each change of file. Inputs arrive again and again while an answer
// streams, so an unchanged URL must return early instead of loading once more.
void ResultCardView::startPreviewLoad() {
    const auto& file = model_.payload().file;
    if (!file) {
        // Forgetting the URL as well lets the same file load again if it comes back after a
        // payload without a file.
        if (loadedFile_) previewLoad_->cancel();
        loadedFile_.reset();
        return;
    }
    if (loadedFile_ == file->url()) return;
    loadedFile_ = file->url();
    // A hidden card decodes nothing yet: a large image's decode would compete with building and
    // showing the card, which then appears later than for a small one. It starts once shown.
    if (!isVisible()) {
        previewLoad_->cancel();  // an earlier file's load that ends meanwhile is dropped
        // showEvent() picks this flag up; until then the file counts as loaded, so further inputs
        // for it do nothing.
        previewLoadWaits_ = true;
        return;
    }
    launchPreviewLoad();
}

// Reads the file from the model again instead of taking it as an argument: when called from the
// posted task, the payload may have changed or lost its file since the load was put off.
void ResultCardView::launchPreviewLoad() {
    previewLoadWaits_ = false;
    const auto& file = model_.payload().file;
    if (!file) return;
    // Earlier facts stay shown until this file's load ends; a load for an earlier file that
    // ends later is dropped.
    QPointer<ResultCardView> self(this);
    // The load can end after the card is deleted. The guarded pointer is null by then and the
    // result is dropped.
    previewLoad_->start(file->url(), file->kind(), [self](const std::filesystem::path&, FilePreviewMetadata metadata) {
        if (self) self->applyPreview(std::move(metadata));
    });
}

void ResultCardView::applyPreview(FilePreviewMetadata metadata) {
    ResultCardModel::PreviewFacts facts;
    // The size reported by the metadata is used, not the decoded image's own, and only when there
    // is an image at all.
    if (!metadata.image.isNull()) facts.imageSize = core::Size{double(metadata.imageSize.width()), double(metadata.imageSize.height())};
    if (metadata.pageSize) facts.pdfPageSize = core::Size{metadata.pageSize->width(), metadata.pageSize->height()};
    facts.fileText = metadata.text;
    facts.fileTextFailed = metadata.textFailed;
    facts.fileTextTruncated = metadata.textTruncated;
    // Set even when the load brought nothing, so the model can tell a finished load without a
    // result from one still under way.
    facts.attempted = true;
    model_.setPreviewFacts(std::move(facts));
    // The facts are copied out above because the metadata is moved from here. The new object is
    // made while the old one still exists, so its address differs, and renderBody() compares that
    // address to notice a fresh load.
    preview_ = std::make_unique<FilePreviewMetadata>(std::move(metadata));
    render();
}

// Sends the full state each time and can be called as often as needed: the costly parts compare
// with what they last showed and skip the work. Through updateSize() it may call onSizeChanged.
void ResultCardView::render() {
    const bool dark = isDark();
    ResultCardHeader::State state;
    state.title = cardQString(model_.payload().title);
    state.icon = model_.payload().icon;
    state.showsDiffToggle = model_.showsDiffToggle();
    state.showsDiff = model_.showsDiff();
    state.isPinned = model_.inputs().isPinned;
    state.revealsSecondary = hovered_ || model_.showsDiff() || model_.inputs().isPinned;
    state.foreground = foreground();
    state.accent = accent();
    header_->setState(state);
    grips_->setTint(foreground());
    (void)dark;
    renderBody();
    renderFooter();
    updateSize();
    update();
}

void ResultCardView::renderBody() {
    const auto& payload = model_.payload();
    if (payload.file) {
        text_->hide();
        fileBody_->show();
        const auto kind = model_.effectiveFileKind().value_or(core::FileOutputKind::other);
        // Hover and key renders leave the preview alone; a new file, kind, load or scheme rebuilds it.
        const auto shown = std::make_tuple(payload.file->url(), kind, preview_.get(), isDark());
        // The preview pointer serves only as an identity here: a finished load replaces the object
        // and so makes the tuple differ.
        if (shown == displayedPreview_) return;
        displayedPreview_ = shown;
        fileBody_->setColors(foreground(), secondary(), isDark());
        fileBody_->display(*payload.file, kind, preview_ ? std::optional<FilePreviewMetadata>(*preview_) : std::nullopt);
        return;
    }
    fileBody_->hide();
    text_->show();
    // The toggle alone is not enough: while there is no diff to show, the plain text stays up even
    // with highlighting on.
    const bool diff = model_.showsDiff() && model_.hasDiff();
    QColor color = foreground();
    // An error keeps its red even while a refinement runs; the dimmed colour is only for a text
    // about to be replaced.
    if (payload.isError) {
        color = QColor::fromRgbF(1.0f, 0.23f, 0.19f);
    } else if (payload.isRefining) {
        color = foreground(0.55);
    }
    // A stream re-renders on every piece: rebuild the document only when what it shows changed.
    const std::string shown = diff ? model_.measuredText() : payload.text;
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Text, color);
    text_->setPalette(palette);
    // An empty QTextDocument still counts one character, its paragraph end, so more than one means
    // it holds text. An empty document always takes the full path, which is where the line spacing
    // and margins are set.
    const bool sameLook = diff == renderedDiff_ && color.rgba() == renderedColor_ && text_->document()->characterCount() > 1;
    if (sameLook && shown == renderedText_) return;
    QTextDocument* document = text_->document();
    // Holds only if the new text is the old one with more at its end: "Hel" to "Hello" appends
    // "lo", while "Hel" to "Help" appends "p" and "Hex" rebuilds. A diff never takes this path,
    // since a longer text can change its earlier segments.
    if (sameLook && !diff && !renderedText_.empty() && shown.size() > renderedText_.size() &&
        std::string_view(shown).substr(0, renderedText_.size()) == renderedText_) {
        // A streamed piece only adds to the end: append it rather than lay out everything again.
        QTextCursor end(document);
        // Uses a cursor of its own, so a selection made in the view survives a streamed piece. The
        // full rebuild below clears it.
        end.movePosition(QTextCursor::End);
        QTextCharFormat plain;
        plain.setForeground(color);
        end.insertText(cardQString(shown.substr(renderedText_.size())), plain);
        renderedText_ = shown;
        return;
    }
    renderedText_ = shown;
    renderedDiff_ = diff;
    renderedColor_ = color.rgba();

    // Clearing also drops the line spacing and the root frame's margins, which is why both are set
    // again after it.
    document->clear();
    QTextCursor cursor(document);
    QTextBlockFormat block;
    block.setLineHeight(ResultCardSizing::bodyFont().lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    if (!diff) {
        QTextCharFormat plain;
        plain.setForeground(color);
        cursor.insertText(cardQString(payload.text), plain);
    } else {
        const bool dark = isDark();
        for (const auto& segment : model_.diffSegments()) {
            QTextCharFormat format;
            switch (segment.kind) {
                case core::TextDiffSegment::Kind::equal:
                    // Unchanged text is a little fainter than the plain view's, so that the
                    // changes stand out.
                    format.setForeground(foreground(0.85));
                    break;
                case core::TextDiffSegment::Kind::insert:
                    format.setForeground(insertionColor(dark));
                    format.setBackground(withOpacity(insertionColor(dark), dark ? 0.2 : 0.14));
                    break;
                case core::TextDiffSegment::Kind::remove:
                    format.setForeground(deletionColor(dark));
                    format.setBackground(withOpacity(deletionColor(dark), dark ? 0.2 : 0.12));
                    // Removed text stays in the view, so it is struck out as well and does not
                    // rely on colour alone.
                    format.setFontStrikeOut(true);
                    break;
            }
            cursor.insertText(cardQString(segment.text), format);
        }
    }
    // New paragraphs take the first one's line spacing; the padding is the root frame's margin.
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(ResultCardSizing::textHorizontalPadding);
    frame.setRightMargin(ResultCardSizing::textHorizontalPadding);
    frame.setTopMargin(ResultCardSizing::textVerticalPadding);
    frame.setBottomMargin(ResultCardSizing::textVerticalPadding);
    document->rootFrame()->setFrameFormat(frame);
}

// Works in three steps: the follow-up row's contents, the buttons, then the animations' targets.
// The actual placing is left to layoutFooter(), which also runs on its own for each animation
// frame.
void ResultCardView::renderFooter() {
    const bool showsFollowUp = model_.showsFollowUp();
    const bool typing = model_.isTypingFollowUp();
    const bool streaming = model_.payload().isStreaming;
    followUpRow_->setVisible(showsFollowUp);
    if (showsFollowUp) {
        followUpField_->setPlaceholderText(streaming ? localizedCardText("Refining…")
                                                     : localizedCardText("Follow up…"));
        // Setting the text moves the cursor to the end, so it is written only if it differs from
        // the model's. While the user types the two agree and the cursor stays where it is.
        if (followUpField_->text().toStdString() != model_.followUp())
            followUpField_->setText(cardQString(model_.followUp()));
        if (streaming && followUpIndicator_->text().isEmpty()) {
            followUpIndicator_->setText(QStringLiteral("…"));
            // Zero also makes layoutFooter() draw the arrow again after the stream; with the old
            // side kept, it would take the arrow for present.
            indicatorSide_ = 0;  // the arrow is gone
        }
        const bool darkRow = isDark();
        static_cast<FollowUpRowFrame*>(followUpRow_)
            ->setColors(withOpacity(darkRow ? Qt::white : Qt::black, darkRow ? 0.08 : 0.05),
                        withOpacity(darkRow ? Qt::white : Qt::black, darkRow ? 0.14 : 0.08));
        // The placeholder in the text's colour at half its opacity.
        const QColor text = foreground();
        QColor placeholder = text;
        // Adding one first rounds the half up: alpha 217 gives 109.
        placeholder.setAlpha((text.alpha() + 1) / 2);
        QPalette palette = followUpField_->palette();
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::PlaceholderText, placeholder);
        palette.setColor(QPalette::Base, Qt::transparent);
        if (palette != followUpField_->palette()) followUpField_->setPalette(palette);
    }

    const auto wanted = model_.footerButtons();
    const bool dark = isDark();
    // Rebuilt when the set, the primary button or the scheme changes.
    const auto signature = std::make_tuple(wanted, model_.isCopyPrimary(), dark, accent().rgba());
    // Streaming and hovering render often. Replacing the buttons each time would take one away
    // between press and release, and the click would be lost.
    if (signature != shownButtons_) {
        for (auto& [kind, widget] : buttonWidgets_) {
            widget->hide();
            // Deletion is put off because this can run inside the button's own click: clicked
            // calls run(), which renders.
            widget->deleteLater();
        }
        buttonWidgets_.clear();
        for (const auto button : wanted) {
            const auto spec = model_.buttonSpec(button);
            const QString hint = spec.keyHint == "Return" ? QStringLiteral("⏎") : cardQString(spec.keyHint);
            CardFooterButton::Look look{spec.primary, dark, foreground(0.85), secondary(), accent()};
            auto* widget = new CardFooterButton(cardQString(spec.label), hint, look, buttons_);
            widget->setToolTip(cardQString(spec.helpText));
            if (!spec.accessibilityLabel.empty()) widget->setAccessibleName(cardQString(spec.accessibilityLabel));
            widget->setFocusPolicy(Qt::NoFocus);
            widget->setCursor(Qt::PointingHandCursor);
            const auto command = spec.command;
            // A click passes by the model's key handling and hands run() a ready outcome: handled,
            // this command, no follow-up text.
            connect(widget, &QAbstractButton::clicked, this, [this, command] { run({true, command, {}}); });
            buttons_->layout()->addWidget(widget);
            buttonWidgets_.emplace_back(button, widget);
        }
        shownButtons_ = signature;
    }
    // Streaming fades the buttons out in their place; typing a follow-up widens the field over
    // the row as the buttons leave it. The first render shows the state as it is.
    const bool streamingChanged = footerStreaming_ && *footerStreaming_ != streaming;
    footerStreaming_ = streaming;
    // Only a change of streaming starts the fade. Its direction is not stored in it:
    // footerMotion() derives that from footerStreaming_, so the flag has to be set before.
    if (streamingChanged) buttonsFade_.start();
    if (typing != footerTyping_) {
        footerTyping_ = typing;
        // Targets are set only when typing starts or ends. Both springs run to the same target but
        // at their own pace, one for the row's width and one for the icons in it.
        footerSpring_.setTarget(typing ? 1 : 0);
        rowSpring_.setTarget(typing ? 1 : 0);
    }
    // Needed even when nothing animates, since the buttons or the row's visibility may have
    // changed above.
    layoutFooter();
}

namespace {

// Does not limit the progress; callers clamp a spring's value first. From 8 to 10 at 0.5 gives 9.
double between(double from, double to, double progress) { return from + (to - from) * progress; }

// The footer's room below its parts.
constexpr int footerBottomPadding = 6;

}  // namespace

// Computes the footer's placing from the current animation values and changes no widget;
// layoutFooter() applies it.
ResultCardView::FooterMotion ResultCardView::footerMotion() const {
    FooterMotion motion;
    const bool streaming = footerStreaming_.value_or(false);
    // One progress serves both directions: at 0.25 the buttons show at 0.75 when a stream has
    // begun and at 0.25 when it has ended.
    const double shown = streaming ? 1 - buttonsFade_.progress() : buttonsFade_.progress();
    // The springs overshoot a little; the footer's parts stay within the row.
    const double widened = std::clamp(footerSpring_.value(), 0.0, 1.0);
    const double typed = std::clamp(rowSpring_.value(), 0.0, 1.0);

    constexpr int edge = 14, spacing = 8, restingFieldWidth = 160, rowHeight = 28;
    const int width = footer_->width();
    const int contentHeight = footer_->height() - footerBottomPadding;
    const QSize buttons = buttons_->layout()->sizeHint().expandedTo(QSize(0, 0));
    const int restingButtonsX = width - edge - buttons.width();
    // In a footer 400 wide with buttons 150 wide they rest at 400 - 14 - 150 = 236. Half widened
    // they stand at 318, and fully widened at 400, just past the edge.
    motion.buttonsX = static_cast<int>(std::lround(between(restingButtonsX, width, widened)));
    motion.buttonsOpacity = shown * (1 - widened);
    // Goes by the state, not by the opacity, so buttons that are still fading out no longer react.
    motion.buttonsTakeClicks = !streaming && !footerTyping_;

    // The field may reach up to 8 pixels before the resting buttons. With 400 and 150 that leaves
    // 236 - 8 - 14 = 214, so it rests at its full 160; in a footer 200 wide only 14 remain.
    // Without buttons it may reach to the trailing margin.
    const int room = std::max(0, (buttons.width() > 0 ? restingButtonsX - spacing : width - edge) - edge);
    const int restingField = std::min(restingFieldWidth, room);
    const int fullField = std::max(0, width - 2 * edge);
    motion.followUpRow =
        QRect(edge, (contentHeight - rowHeight) / 2,
              static_cast<int>(std::lround(between(restingField, fullField, widened))), rowHeight);
    // While streaming the indicator stays in full view for the ellipsis. Otherwise it gives way to
    // the send button, and their opacities add up to 1.
    motion.indicatorOpacity = model_.payload().isStreaming ? 1 : 1 - typed;
    motion.sendOpacity = typed;
    motion.isAnimating = buttonsFade_.isRunning() || footerSpring_.isRunning() || rowSpring_.isRunning();
    return motion;
}

void ResultCardView::layoutFooter() {
    // The filter on the footer is installed before its parts are made, so an event can lead here
    // too early. This effect is the last part made, so once it is there the others are too.
    if (!buttonsOpacity_) return;  // still being built
    const auto motion = footerMotion();
    const double typed = std::clamp(rowSpring_.value(), 0.0, 1.0);
    const QSize buttons = buttons_->layout()->sizeHint().expandedTo(QSize(0, 0));
    buttons_->setGeometry(motion.buttonsX, (footer_->height() - footerBottomPadding - buttons.height()) / 2,
                          buttons.width(), buttons.height());
    buttonsOpacity_->setOpacity(motion.buttonsOpacity);
    // Wholly faded out, the buttons are hidden; their place stays theirs while an answer
    // streams. Coming back they take clicks from the first frame.
    buttons_->setVisible(motion.buttonsOpacity > 0 || motion.buttonsTakeClicks);
    // Widgets in the middle of fading out are still visible and would otherwise take clicks.
    buttons_->setAttribute(Qt::WA_TransparentForMouseEvents, !motion.buttonsTakeClicks);

    // Asks whether the row would show within the card, not whether it is on screen: before the
    // card's first show isVisible() is false for every child, yet the row has to be placed.
    if (!followUpRow_->isVisibleTo(this)) return;
    followUpRow_->setGeometry(motion.followUpRow);
    followUpRow_->layout()->setContentsMargins(static_cast<int>(std::lround(between(8, 10, typed))), 0,
                                               static_cast<int>(std::lround(between(8, 6, typed))), 0);
    // The indicator and the send button grow from nothing at their centre as they fade in,
    // and their room with them, so the text in the field never jumps.
    const auto place = [](QWidget* widget, QGraphicsOpacityEffect* effect, double opacity, int side) {
        // The send button's 22 pixels at opacity 0.5 become 11. At zero the widget is hidden, and
        // its fixed width still stays at 1 or more.
        const int width = static_cast<int>(std::lround(side * opacity));
        widget->setVisible(width > 0);
        widget->setFixedWidth(std::max(width, 1));
        effect->setOpacity(opacity);
    };
    place(followUpIndicator_, indicatorOpacity_, motion.indicatorOpacity, 14);
    if (!model_.payload().isStreaming) {
        const int side = static_cast<int>(std::lround(11 * motion.indicatorOpacity));
        // Renders the arrow only when its whole-pixel side changes: at opacity 0.5 it is 6 of 11.
        // At side 0 the last picture simply stays in the hidden label.
        if (side > 0 && side != indicatorSide_) {
            followUpIndicator_->setPixmap(SymbolIcons::icon("arrow.up").pixmap(side, side));
            indicatorSide_ = side;
        }
    }
    place(send_, sendOpacity_, motion.sendOpacity, 22);
    const int sendSide = static_cast<int>(std::lround(17 * motion.sendOpacity));
    if (send_->iconSize() != QSize(sendSide, sendSide)) send_->setIconSize(QSize(sendSide, sendSide));
}

// Takes the size from the model, not from the widgets' layout, and fixes it so that a parent
// cannot stretch the card. Fractions round up, so 84.25 becomes 85 and nothing is cut off.
void ResultCardView::updateSize() {
    const core::Size wanted = model_.size(services_.measurer);
    const QSize pixels(static_cast<int>(std::ceil(wanted.width)), static_cast<int>(std::ceil(wanted.height)));
    if (wanted == size_ && size() == pixels) return;
    // Stored before the callback below, so that a sizeHint() asked for from within it already
    // gives the new size.
    size_ = wanted;
    setFixedSize(pixels);
    updateGeometry();
    if (callbacks_.onSizeChanged) callbacks_.onSizeChanged(size_);
}

void ResultCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    const auto chrome = PopupThemeModel::cardChrome(cornerRadius, effectiveTheme().toStdString(),
                                                    dark ? PopupColorScheme::dark : PopupColorScheme::light,
                                                    services_.appearance.reduceTransparency());
    // Half a pixel in on each side, a line one pixel wide covers whole pixels instead of blurring
    // over two.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (chrome.glassBackground) {
        const LayeredGlass::Look look{dark ? ColorScheme::dark : ColorScheme::light,
                                      services_.appearance.reduceTransparency(), toQColor(chrome.fill),
                                      dark ? Qt::white : Qt::black};
        // The glass style brings its own border, so the gradient border and inner rim below are
        // only for the other style.
        LayeredGlass::paintBackground(painter, area, cornerRadius, look);
        LayeredGlass::paintBorder(painter, area, cornerRadius, look);
        return;
    }
    QPainterPath outline;
    outline.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.fillPath(outline, toQColor(chrome.fill));
    QLinearGradient border(area.topLeft(), area.bottomLeft());
    border.setColorAt(0, toQColor(chrome.border.top));
    border.setColorAt(1, toQColor(chrome.border.bottom));
    painter.setPen(QPen(QBrush(border), chrome.borderWidth));
    painter.drawPath(outline);
    QPainterPath rim;
    const QRectF rimArea = area.adjusted(chrome.rimInset, chrome.rimInset, -chrome.rimInset, -chrome.rimInset);
    // The radius shrinks by the same inset as the area, so that the rim runs parallel to the outer
    // border.
    rim.addRoundedRect(rimArea, cornerRadius - chrome.rimInset, cornerRadius - chrome.rimInset);
    QLinearGradient rimGradient(rimArea.topLeft(), rimArea.bottomLeft());
    rimGradient.setColorAt(0, toQColor(chrome.rimHighlight.top));
    rimGradient.setColorAt(1, toQColor(chrome.rimHighlight.bottom));
    painter.setPen(QPen(QBrush(rimGradient), 1));
    painter.drawPath(rim);
}

void ResultCardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The model's appear() and the first focus happen once in the card's life; showing it again
    // after a hide keeps the focus as Qt restores it.
    if (!appeared_) {
        appeared_ = true;
        const bool followUpFocus = model_.appear();
        // Renders before giving focus, so that the row already shows what appear() changed in the
        // model.
        render();
        if (followUpFocus) {
            followUpField_->setFocus(Qt::OtherFocusReason);
        } else {
            setFocus(Qt::OtherFocusReason);
        }
    }
    // Checked at every show, not just the first, because a file that arrives while the card is
    // hidden waits as well. The posted flag keeps several shows from queuing several tasks.
    if (previewLoadWaits_ && !previewLoadPosted_) {
        // Once the turn that shows the card is over, so a large image's decode does not run
        // beside it.
        previewLoadPosted_ = true;
        core::MainQueue::post([self = QPointer<ResultCardView>(this)] {
            if (!self) return;
            self->previewLoadPosted_ = false;
            // Both conditions can change before the task runs. If the card is hidden again, the
            // waiting flag stays set and the next show posts a new task.
            if (self->previewLoadWaits_ && self->isVisible()) self->launchPreviewLoad();
        });
    }
}

void ResultCardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (appeared_) presenter().close();
}

void ResultCardView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Hover matters only for the header's toggle and pin, which render() reveals.
    hovered_ = true;
    render();
}

void ResultCardView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    render();
}

void ResultCardView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event, false)) QWidget::keyPressEvent(event);
}

// Serves two purposes: the footer's size events lead to its placing, and key events of the text
// view and the field are offered to the card first. Other events pass through.
bool ResultCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == footer_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) layoutFooter();
        return QWidget::eventFilter(watched, event);
    }
    const bool fromField = watched == followUpField_;
    if (watched != text_ && !fromField) return QWidget::eventFilter(watched, event);
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The field and the text view claim Ctrl+C and friends as their own shortcuts; take the
        // press first when the card answers that key.
        const auto cardKeyValue = cardKey(key->key());
        if (!cardKeyValue) return false;
        // Asks a copy whether the card would answer the key, so the real model stays unchanged.
        // Accepting the override makes Qt deliver the same press as a KeyPress, which then acts
        // for real; using model_ here would act on it twice.
        ResultCardModel probe = model_;
        ResultCardKeyPress press{*cardKeyValue, bool(key->modifiers() & Qt::ControlModifier),
                                 bool(key->modifiers() & Qt::ShiftModifier), fromField};
        if (probe.handleKey(press).handled) event->accept();
        return false;
    }
    // True keeps a handled key from the widget. Anything else goes on to it, so letters the model
    // does not claim are typed into the field.
    return handleKey(key, fromField);
}

bool ResultCardView::handleKey(QKeyEvent* event, bool followUpFocused) {
    const auto key = cardKey(event->key());
    if (!key) return false;
    ResultCardKeyPress press{*key, bool(event->modifiers() & Qt::ControlModifier),
                             bool(event->modifiers() & Qt::ShiftModifier), followUpFocused};
    const auto outcome = model_.handleKey(press);
    if (!outcome.handled) return false;
    // The event is accepted before run(), and nothing of the card is used after it, because run()
    // may end the card.
    event->accept();
    run(outcome);
    return true;
}

void ResultCardView::run(const ResultCardKeyOutcome& outcome) {
    // A callback may end the card (the popup hides or leaves the card): nothing of it is
    // touched after one.
    QPointer<ResultCardView> self(this);
    // A copy, so what is passed to the presenter does not depend on the model's payload staying
    // the same during the call.
    const auto payload = model_.payload();
    switch (outcome.command) {
        // The model has already changed its own state while handling the key; it only has to be
        // shown.
        case ResultCardCommand::none:
            render();
            return;
        case ResultCardCommand::dismiss:
            // Closed before the callback, since the card and its services may be gone afterwards.
            presenter().close();
            if (callbacks_.onDismiss) {
                callbacks_.onDismiss();
            } else if (callbacks_.onExit) {
                callbacks_.onExit();
            }
            return;
        case ResultCardCommand::cancelFollowUp:
            if (callbacks_.onCancelFollowUp) callbacks_.onCancelFollowUp();
            break;
        case ResultCardCommand::submitFollowUp: {
            // A copy keeps the function alive while it runs, even if the call destroys the card
            // and its callbacks with it.
            const auto onFollowUp = callbacks_.onFollowUp;
            // Done before the callback, since the card may not exist after it; the field then
            // already matches what the model kept.
            renderFooter();
            if (onFollowUp) onFollowUp(outcome.followUpText);
            break;
        }
        case ResultCardCommand::save:
            // Without a save callback the command pastes instead, so it still has an effect.
            if (callbacks_.onSave) {
                callbacks_.onSave();
            } else if (callbacks_.onPaste) {
                callbacks_.onPaste();
            }
            break;
        case ResultCardCommand::paste:
            if (callbacks_.onPaste) callbacks_.onPaste();
            break;
        case ResultCardCommand::copy:
            if (callbacks_.onCopy) callbacks_.onCopy();
            break;
        case ResultCardCommand::togglePreviewFile:
            if (payload.file) presenter().toggle(payload.file->url());
            break;
        case ResultCardCommand::previewText:
            presenter().previewText(payload.text, payload.title.empty() ? "Result" : payload.title);
            break;
    }
    // Reached after each command but none and dismiss, which return early. The pointer is null if
    // a callback deleted the card.
    if (self) render();
}

}  // namespace app
