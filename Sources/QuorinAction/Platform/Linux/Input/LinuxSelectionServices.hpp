#pragma once

#include <memory>

#include "Gleaner/RetrievalServices.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiElementInspector.hpp"
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11CopyTriggerGate.hpp"
#include "QuorinAction/Platform/Linux/Input/X11FrontWindowSource.hpp"
#include "QuorinAction/Platform/Linux/Input/X11CursorClassifier.hpp"
#include "QuorinAction/Platform/Linux/Input/X11PrimarySelection.hpp"
#include "QuorinAction/Platform/Linux/Input/XTestKeyPoster.hpp"

namespace app {

/// The selection backends of an X11 session, built once and shared: the AT-SPI connection and
/// inspector, the key poster, the cursor classifier, the copy trigger gate, the PRIMARY reader
/// the window identities and the one source of the front window. Members are null where the
/// session lacks what they need.
struct LinuxSelectionServices {
    std::shared_ptr<AtspiConnection> atspi;
    std::shared_ptr<WindowIdentityResolver> identities;
    std::shared_ptr<FrontmostApplicationSource> front;
    std::shared_ptr<AtspiElementInspector> inspector;
    std::shared_ptr<XTestKeyPoster> keyPoster;
    std::shared_ptr<X11CursorClassifier> cursor;
    std::shared_ptr<X11CopyTriggerGate> copyGate;
    std::shared_ptr<X11PrimarySelection> primary;

    /// `identities`, `keyPoster` and `front` none: their own.
    static LinuxSelectionServices create(std::shared_ptr<WindowIdentityResolver> identities = nullptr,
                                         std::shared_ptr<XTestKeyPoster> keyPoster = nullptr,
                                         std::shared_ptr<FrontmostApplicationSource> front = nullptr);

    /// The retrieval's platform hooks over these backends.
    gleaner::RetrievalServices retrievalServices() const;
};

}  // namespace app
