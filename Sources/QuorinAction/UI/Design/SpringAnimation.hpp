#pragma once

#include <QObject>
#include <QVariantAnimation>

#include <optional>

#include "QuorinAction/QuorinKit/Spring.hpp"

namespace app {

/// One animated number moved by the kit's springs: every kit animation eases the same way.
/// No spring (reduce motion) sets the target at once. Main thread.
class SpringAnimation final : public QObject {
    Q_OBJECT

public:
    explicit SpringAnimation(double initial, QObject* parent = nullptr);

    double value() const { return value_; }
    double target() const { return to_; }
    bool isRunning() const { return animation_.state() == QAbstractAnimation::Running; }

    void animateTo(double target, std::optional<Spring> spring);

signals:
    void valueChanged(double value);

private:
    void set(double value);

    QVariantAnimation animation_;
    Spring spring_;
    double from_;
    double to_;
    double value_;
};

}  // namespace app
