#include "QuorinAction/Platform/Linux/Input/LinuxSelectionServices.hpp"

#include "Gleaner/AXMenuNavigator.hpp"
#include "Gleaner/SelectionConfiguration.hpp"

namespace app {

LinuxSelectionServices LinuxSelectionServices::create(std::shared_ptr<WindowIdentityResolver> identities,
                                                      std::shared_ptr<XTestKeyPoster> keyPoster,
                                                      std::shared_ptr<FrontmostApplicationSource> front) {
    LinuxSelectionServices services;
    services.atspi = AtspiConnection::shared();
    services.x11 = X11Connection::open();
    services.identities = identities ? std::move(identities) : std::make_shared<WindowIdentityResolver>();
    services.front = front ? std::move(front) : std::make_shared<X11FrontWindowSource>(services.identities);
    const double timeout = gleaner::SelectionConfiguration::defaultConfiguration().axReadTimeout;
    std::weak_ptr<X11Connection> x11 = services.x11;
    services.inspector = std::make_shared<AtspiElementInspector>(
        services.atspi,
        [x11]() -> std::optional<pid_t> {
            const auto connection = x11.lock();
            if (!connection) return std::nullopt;
            const auto lock = connection->lock();
            const auto window = X11Windows::activeWindow(connection->display());
            if (!window) return std::nullopt;
            return X11Windows::processOf(connection->display(), *window);
        },
        timeout);
    services.keyPoster = keyPoster ? std::move(keyPoster) : std::shared_ptr<XTestKeyPoster>(XTestKeyPoster::create());
    // Its one read per gesture shares the connection of the inspector's short reads.
    services.cursor = X11CursorClassifier::create(services.x11);
    services.copyGate = X11CopyTriggerGate::create(services.identities);
    services.primary = X11PrimarySelection::open(services.identities);
    return services;
}

gleaner::RetrievalServices LinuxSelectionServices::retrievalServices() const {
    gleaner::RetrievalServices services;
    if (inspector) {
        services.inspect = [inspector = inspector] { return inspector->inspect(); };
        services.inspectFocus = [inspector = inspector] { return inspector->inspectFocus(); };
    }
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
