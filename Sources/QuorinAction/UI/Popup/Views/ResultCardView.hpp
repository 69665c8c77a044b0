#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <filesystem>

#include <QWidget>

#include "Core/System/Clock.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteFade.hpp"
#include "QuorinAction/UI/Popup/Model/PopupResizeGeometry.hpp"
#include "QuorinAction/UI/Popup/Model/PopupSpring.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardModel.hpp"

class QAbstractButton;
class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;

namespace app {

class DesktopAppearance;
class FilePreviewBody;
class FilePreviewLoad;
class PopupResizeHandles;
class PreviewPresenter;
class ResultCardHeader;
struct FilePreviewMetadata;

/// The result card: a text, streamed AI, error or file result with its header, change
/// highlighting, follow-up field, footer buttons, keys and file preview, in the popup's card
/// chrome with resize grips. It owns only view state; everything it does to the world goes out
/// through its callbacks, which may destroy it. It sizes itself (`cardSize`, `onSizeChanged`).
/// Main thread.
class ResultCardView final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        ResultCardPayload payload;
        std::optional<bool> canPaste;  // none: unknown, counts as possible
        /// When user-sized, the size the user gave the card; else an upper bound.
        std::optional<core::Size> maxSize;
        bool isUserSized = false;
        bool isPinned = false;
        /// The popup's effective theme ("glass", "light", "dark"); empty: the classic theme
        /// in the desktop's scheme.
        std::string effectiveTheme;
        PopupColorScheme colorScheme = PopupColorScheme::dark;
    };

    struct Callbacks {
        std::function<void()> onExit;     // back to the action bar
        std::function<void()> onDismiss;  // hide the popup; none: `onExit`
        std::function<void()> onPaste;
        std::function<void()> onCopy;
        std::function<void()> onSave;  // none: `onPaste`
        /// With the pointer on screen (logical) at that phase.
        std::function<void(ResultCardDragPhase, core::Point)> onDrag;
        std::function<void(PopupResizeEdge, ResultCardDragPhase, core::Point)> onResize;
        std::function<void()> onPin;
        std::function<void(const std::string&)> onFollowUp;  // none: no follow-up field
        std::function<void()> onCancelFollowUp;
        /// The card's size changed (logical pixels).
        std::function<void(core::Size)> onSizeChanged;
    };

    /// What the card draws and measures with; the references outlive the card.
    struct Services {
        DesktopAppearance& appearance;
        PreviewPresenter& presenter;
        const TextMeasurer& measurer;
        std::shared_ptr<core::Workers::Launcher> previewLauncher = nullptr;
        /// Steps the header's and footer's animations; none: the process's clock.
        std::shared_ptr<core::Clock> clock = nullptr;
        /// Whether the desktop asks for reduced motion (every change then shows at once), read
        /// as each animation starts; none: never.
        std::function<bool()> reduceMotion = nullptr;
    };

    /// Where the footer's parts stand now, for tests: the follow-up row's geometry, and the
    /// button group's left edge and opacity (0 to 1).
    struct FooterMotion {
        QRect followUpRow;
        int buttonsX = 0;
        double buttonsOpacity = 1;
        bool buttonsTakeClicks = true;
        double indicatorOpacity = 1;
        double sendOpacity = 0;
        bool isAnimating = false;
    };

    static constexpr double cornerRadius = 14;

    ResultCardView(Inputs inputs, Callbacks callbacks, Services services, QWidget* parent = nullptr);
    ~ResultCardView() override;

    /// New inputs for the same card: view state (follow-up text, highlighting choice, loaded
    /// preview) stays; a changed payload refreshes the highlighting.
    void setInputs(Inputs inputs);

    const ResultCardModel& model() const { return model_; }
    core::Size cardSize() const { return size_; }
    QString effectiveTheme() const;

    // Parts, for hosting and tests.
    ResultCardHeader& header() const { return *header_; }
    QLineEdit* followUpField() const { return followUpField_; }
    QToolButton* sendButton() const { return send_; }
    /// The footer button of that kind, when shown.
    QAbstractButton* footerButton(ResultCardButton button) const;
    QTextEdit* textBody() const { return text_; }
    FilePreviewBody* fileBody() const { return fileBody_; }
    PopupResizeHandles& resizeHandles() const { return *grips_; }
    FooterMotion footerMotion() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    /// Answers whether the key was the card's; runs its command.
    bool handleKey(QKeyEvent* event, bool followUpFocused);
    void run(const ResultCardKeyOutcome& outcome);
    void render();
    void renderBody();
    void renderFooter();
    /// Places and fades the footer's parts for where its animations stand.
    void layoutFooter();
    void updateSize();
    void startPreviewLoad();
    void launchPreviewLoad();
    void applyPreview(FilePreviewMetadata metadata);
    PreviewPresenter& presenter() const;
    QColor foreground(double opacity = 1) const;
    QColor secondary() const;
    QColor accent() const;
    bool isDark() const;

    ResultCardModel model_;
    Callbacks callbacks_;
    Services services_;
    std::string theme_;
    PopupColorScheme scheme_;
    core::Size size_;
    bool appeared_ = false;
    bool hovered_ = false;
    std::string renderedText_;  // what the text body holds, to skip needless rebuilds
    bool renderedDiff_ = false;
    QRgb renderedColor_ = 0;
    std::optional<std::tuple<std::filesystem::path, core::FileOutputKind, const void*, bool>> displayedPreview_;

    ResultCardHeader* header_;
    QTextEdit* text_;
    FilePreviewBody* fileBody_;
    QWidget* footer_;
    QFrame* followUpRow_;
    QLabel* followUpIndicator_;
    QLineEdit* followUpField_;
    QToolButton* send_;
    QWidget* buttons_;
    QGraphicsOpacityEffect* buttonsOpacity_ = nullptr;
    QGraphicsOpacityEffect* indicatorOpacity_ = nullptr;
    QGraphicsOpacityEffect* sendOpacity_ = nullptr;
    // The footer's animations: its buttons fading while an answer streams; the field widening
    // over the row as the buttons leave it, and the row's own paddings, indicator and send
    // button, while a follow-up is typed.
    PaletteFade buttonsFade_;
    PopupSpring footerSpring_;
    PopupSpring rowSpring_;
    std::optional<bool> footerStreaming_;  // what the fade last went to
    bool footerTyping_ = false;            // what the springs last went to
    int indicatorSide_ = 0;                // the arrow's size drawn now; 0: none
    std::vector<std::pair<ResultCardButton, QAbstractButton*>> buttonWidgets_;
    std::optional<std::tuple<std::vector<ResultCardButton>, bool, bool, QRgb>> shownButtons_;
    PopupResizeHandles* grips_;
    std::unique_ptr<FilePreviewLoad> previewLoad_;
    std::optional<std::filesystem::path> loadedFile_;
    bool previewLoadWaits_ = false;   // the card's file is loaded once the card has shown
    bool previewLoadPosted_ = false;  // that start is on the main queue
    std::unique_ptr<FilePreviewMetadata> preview_;
};

}  // namespace app
