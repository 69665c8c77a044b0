#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/System/Clock.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/QuorinKit/QuorinAboutInfo.hpp"
#include "QuorinAction/QuorinKit/QuorinFamily.hpp"

class QTimer;

namespace app {

class DesktopAppearance;
class QuorinButton;
class QuorletView;

/// What the About view's mascot parts need from outside.
struct QuorinAboutEnvironment {
    DesktopAppearance& appearance;
    core::Clock& clock;
    /// The mascot switch lives here.
    std::shared_ptr<core::UserDefaults> defaults;
    /// An installed product's desktop entry by its id (none: nothing is installed).
    std::function<std::optional<std::filesystem::path>(const std::string&)> locate;
    /// Opens a link or launches a product.
    std::function<void(const core::URL&)> open;
};

/// The application's icon that counts taps: five quick ones start the greeting, the mascot
/// popping up on its corner for four seconds (with Alt held and an Alt action given, that runs
/// instead). The mascot also sits there, dressed by the family level, while the mascot switch
/// is on. Hidden from accessibility, as the gesture is a hidden one.
class QuorinSecretIcon final : public QWidget {
    Q_OBJECT

public:
    QuorinSecretIcon(const QIcon& icon, int size, QuorinAboutEnvironment environment, QWidget* parent = nullptr);

    bool isCelebrating() const { return celebrating_; }
    /// Alt on the completing tap runs this instead of the greeting.
    void setOnOptionSecret(std::function<void()> action) { onOptionSecret_ = std::move(action); }
    /// Counts one tap at `at` (a click is a tap now, with the keyboard's modifiers).
    void tap(std::chrono::steady_clock::time_point at, bool optionHeld);
    QuorletView& mascot() const { return *mascot_; }

signals:
    void celebratingChanged(bool celebrating);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setCelebrating(bool celebrating);
    void dressMascot();

    QIcon icon_;
    QRect iconRect_;
    QuorinAboutEnvironment environment_;
    QuorinSecretTaps taps_;
    QuorinFamilyLevel level_ = QuorinFamilyLevel::alone;
    bool celebrating_ = false;
    std::function<void()> onOptionSecret_;
    QuorletView* mascot_;
};

/// The kit's About page: the icon with its secret, name, tagline, version and the family row;
/// the update row (with a check button, when a check action is given) and the caller's further
/// rows; the maker's four links; and the credit lines. Fixed words are kit texts in `language`.
class QuorinAboutView final : public QWidget {
    Q_OBJECT

public:
    QuorinAboutView(QuorinAboutInfo info, QuorinLanguage language, std::function<void()> onCheckForUpdates,
                    bool canCheckForUpdates, std::vector<QWidget*> updatesExtra, QuorinAboutEnvironment environment,
                    QWidget* parent = nullptr);

    QuorinSecretIcon& secretIcon() const { return *icon_; }
    /// The check button; null without a check action.
    QuorinButton* checkButton() const { return check_; }
    void setCanCheckForUpdates(bool can);
    /// The family row's product buttons.
    const std::vector<QWidget*>& familyButtons() const { return family_; }

private:
    QuorinSecretIcon* icon_;
    QuorinButton* check_ = nullptr;
    std::vector<QWidget*> family_;
};

}  // namespace app
