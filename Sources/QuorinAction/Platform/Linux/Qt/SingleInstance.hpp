#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace app {

/// One Velloq per session, over the session bus: the first process owns the bus name and
/// serves "Open" (links of the application's scheme) and "Reopen" (a second launch); a later
/// process forwards what it was started with and ends. Only processes of the same user are
/// heard.
class SingleInstance final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velloq.QuorinAction")

public:
    static constexpr const char* service = "com.velloq.QuorinAction";
    static constexpr const char* path = "/com/velloq/QuorinAction";
    static constexpr const char* interface = "com.velloq.QuorinAction";

    using OpenHandler = std::function<void(const std::vector<std::string>& links)>;
    using ReopenHandler = std::function<void()>;

    SingleInstance(OpenHandler open, ReopenHandler reopen, QObject* parent = nullptr);

    /// Asks the session bus for the name on a thread of its own, so that connecting and asking
    /// overlap the rest of the start; before the application object exists it is asked only
    /// when the answer is awaited, on the awaiting thread. The answer is true when this process
    /// now owns the name.
    static std::future<bool> requestName();
    /// Serves the object, then waits for `nameRequest`. False when another process owns the
    /// name (or there is no session bus: `hasBus` then says so).
    bool claim(std::future<bool> nameRequest);
    static bool hasBus();
    /// Sends the links, or a reopen when there are none, to the process that owns the name.
    static bool forward(const std::vector<std::string>& links);

public slots:
    Q_SCRIPTABLE void Open(const QStringList& links);
    Q_SCRIPTABLE void Reopen();

private:
    bool isSameUser();

    OpenHandler open_;
    ReopenHandler reopen_;
};

}  // namespace app
