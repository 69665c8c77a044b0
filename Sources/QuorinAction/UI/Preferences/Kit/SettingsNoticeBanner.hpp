#pragma once

#include <QAbstractAnimation>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace app {

class DesktopAppearance;
class QuorinButton;

/// The floating banner of the Settings window's notices. A plain notice (information or error)
/// is up to 560 wide: its symbol, the bold title, the message wrapping below it and a close
/// button. A confirmation is up to 280 wide: its one-line question ("Delete?"), Cancel and a red
/// confirm button, and never its message. Escape anywhere in the banner's window dismisses
/// either kind while it shows; Return confirms nothing. The banner decides nothing: it reports
/// `dismissed` and `confirmed` to its owner, which clears the notice.
class SettingsNoticeBanner final : public QWidget {
    Q_OBJECT

  public:
    enum class Style { info, error, destructiveConfirmation };

    /// What the banner shows.
    struct Content {
        Content(std::string noticeTitle, std::string noticeMessage, Style noticeStyle,
                std::optional<std::string> verb = std::nullopt, bool confirmation = false)
            : title(std::move(noticeTitle)),
              message(std::move(noticeMessage)),
              style(noticeStyle),
              confirmTitle(std::move(verb)),
              isConfirmation(confirmation) {}

        std::string title;
        std::string message;
        Style style = Style::info;
        std::optional<std::string> confirmTitle;  // the confirm button's verb
        bool isConfirmation = false;              // a confirmation asks and offers Cancel and confirm
    };

    static constexpr double confirmationMaxWidth = 280;
    static constexpr double noticeMaxWidth = 560;

    SettingsNoticeBanner(Content content, DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~SettingsNoticeBanner() override;

    const Content& content() const { return content_; }
    QString displayTitle() const { return displayTitle_; }
    /// The close button of a plain notice, Cancel and confirm of a confirmation; null otherwise.
    QWidget* closeButton() const { return close_; }
    QuorinButton* cancelButton() const { return cancel_; }
    QuorinButton* confirmButton() const { return confirm_; }
    /// The card's rectangle, inside the room left for its shadow.
    QRectF cardRect() const;

    /// Shows the banner where its owner placed it (it floats over the page, in no layout), sliding in from
    /// above with a fade (0.2 s, eased in and out; at once when motion is reduced).
    void enter();
    /// Slides it out to the top with a fade, then hides it and runs `done`.
    void leave(std::function<void()> done = {});

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  signals:
    void dismissed();
    void confirmed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Geometry {
        QRectF card;
        QRectF symbol;
        QRectF text;
        double buttonsWidth = 0;
    };
    Geometry geometryFor(double width) const;
    double buttonsWidth() const;
    QStringList messageLines(double width) const;

    Content content_;
    DesktopAppearance& appearance_;
    QString displayTitle_;
    QWidget* close_ = nullptr;
    QuorinButton* cancel_ = nullptr;
    QuorinButton* confirm_ = nullptr;
    bool filtering_ = false;
    QPointer<QAbstractAnimation> transition_;
};

}  // namespace app
