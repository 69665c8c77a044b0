#pragma once

#include <QObject>

#include <functional>

#include "QuorinAction/UI/Popup/Controllers/PopupInputFallback.hpp"

namespace app {

/// The popup's input from this application's own windows, read by an application-wide event
/// filter that never consumes anything. Used only when the session's global input cannot be
/// recorded: the recording sees this application's windows too, and each event must count once.
class QtPopupInputFallback final : public QObject, public PopupInputFallback {
public:
    QtPopupInputFallback() = default;
    ~QtPopupInputFallback() override;

    void start(std::function<void(const PopupInputEvent&)> handler) override;
    void stop() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const PopupInputEvent&)> handler_;
    bool installed_ = false;
};

}  // namespace app
