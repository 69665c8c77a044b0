/*
 * Puts together the backends that read a selection and turns them into the plain functions the
 * retrieval code calls. create() takes over the shared parts it is given and makes the others
 * itself; retrievalServices() then wraps each part that exists in a function that shares its
 * ownership. Those functions therefore keep working after the services object is gone.
 */
#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"

#include "Gleaner/AXMenuNavigator.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"

namespace app {

LinuxSelectionServices LinuxSelectionServices::create(std::shared_ptr<WindowIdentityResolver> identities,
                                                      std::shared_ptr<XTestKeyPoster> keyPoster,
                                                      std::shared_ptr<FrontmostApplicationSource> front) {
    LinuxSelectionServices services;
    services.atspi = AtspiConnection::shared();
    // Has to be settled before the rest: the front window source, the copy gate and the primary
    // selection below are all built on this resolver.
    services.identities = identities ? std::move(identities) : std::make_shared<WindowIdentityResolver>();
    services.front = front ? std::move(front) : std::make_shared<X11FrontWindowSource>(services.identities);
    const double timeout = gleaner::SelectionConfiguration::defaultConfiguration().axReadTimeout;
    // The inspector's and the cursor's short reads go out on the X watchers' shared connection.
    const std::shared_ptr<X11EventThread> x11 =
        X11EventThread::start([](Display*) { return true; }, [](Display*, const _XEvent&) {});
    services.inspector = std::make_shared<AtspiElementInspector>(
        services.atspi,
        [x11]() -> std::optional<pid_t> {
            // Without the X thread the active process is unknown, which the inspector accepts as
            // an empty answer.
            if (!x11) return std::nullopt;
            std::optional<pid_t> pid;
            // The job writes to the local pid by reference, so this relies on run() returning only
            // after the job is done. No active window leaves pid empty.
            x11->run([&pid](Display* display) {
                if (const auto window = X11Windows::activeWindow(display)) pid = X11Windows::processOf(display, *window);
            });
            return pid;
        },
        timeout);
    // A null poster, also one from a caller whose own attempt failed, leads to a new attempt here.
    services.keyPoster = keyPoster ? std::move(keyPoster) : std::shared_ptr<XTestKeyPoster>(XTestKeyPoster::create());
    services.cursor = X11CursorClassifier::create(x11);
    services.copyGate = X11CopyTriggerGate::create(services.identities);
    services.primary = X11PrimarySelection::open(services.identities);
    return services;
}

// A function stays empty when its part is missing. The clipboard and the activation are not set
// here; the caller adds them.
gleaner::RetrievalServices LinuxSelectionServices::retrievalServices() const {
    gleaner::RetrievalServices services;
    if (inspector) {
        services.inspect = [inspector = inspector] { return inspector->inspect(); };
        services.inspectFocus = [inspector = inspector] { return inspector->inspectFocus(); };
    }
    // Set without a condition, since it works on the application element passed in and needs none
    // of the parts held here.
    services.menuPress = [](const gleaner::AXElementRef& app) {
        gleaner::AXMenuNavigator::press(gleaner::AXMenuNavigator::MenuCommand::copy, app,
                                        gleaner::SelectionConfiguration::defaultConfiguration().axReadTimeout);
    };
    if (keyPoster) {
        services.postKey = [poster = keyPoster](std::uint32_t keysym, std::uint32_t modifiers) {
            poster->postKey(keysym, modifiers);
        };
    }
    if (front) services.frontmostApplication = [front = front] { return front->frontmost(); };
    if (primary) services.readPrimary = [primary = primary] { return primary->read(); };
    if (cursor) services.currentCursor = [cursor = cursor] { return cursor->current(); };
    return services;
}

}  // namespace app
