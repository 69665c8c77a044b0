#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <memory>

#include "Core/System/Clock.hpp"
#include "QuorinAction/QuorinKit/Quorlet.hpp"

namespace app {

class DesktopAppearance;
class SpringAnimation;

/// The kit's mascot, painted from shapes at any size: its body, eyes, antenna (or party hat),
/// hands, halo and badge by mood. Looping moods swing and cheerful ones hop when shown, all
/// still under reduced motion; it blinks at random either way. The widget is larger than the
/// figure's frame (1.75 × 1.42 sizes) so raised hands, the halo and the hat are not cut; the
/// frame sits in its middle. Hidden from accessibility (it is decoration).
class QuorletView final : public QWidget {
    Q_OBJECT

public:
    QuorletView(QuorletMood mood, double size, DesktopAppearance& appearance, core::Clock& clock,
                QWidget* parent = nullptr);
    ~QuorletView() override;

    /// A new mood starts afresh: its motion and its blinking.
    void setMood(QuorletMood mood);
    QuorletMood mood() const { return mood_; }
    void setGlow(bool glow);
    void setHat(bool hat);
    void setResident(bool resident);
    double figureSize() const { return size_; }
    /// The pose drawn now.
    QuorletPose pose() const;
    /// The widget's extent around a figure of `size`.
    static QSize extent(double size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void stop();

    QuorletMood mood_;
    double size_;
    bool glow_ = false;
    bool hat_ = false;
    bool resident_ = false;
    DesktopAppearance& appearance_;
    core::Clock& clock_;
    QVariantAnimation phase_;
    SpringAnimation* hop_;
    std::unique_ptr<QuorletBlinker> blinker_;
    bool blink_ = false;
    std::optional<core::Clock::TimerID> hopReturn_;
};

}  // namespace app
