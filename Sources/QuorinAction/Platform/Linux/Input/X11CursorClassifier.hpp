#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Gleaner/CursorClassifier.hpp"
#include "QuorinAction/Platform/Linux/Input/X11EventThread.hpp"

namespace app {

/// The kind of the cursor the X server shows now, whichever client set it: XFixes hands out its
/// name (when the cursor theme named it) and its image.
class X11CursorClassifier {
public:
    /// Reads over `connection`, the X watchers' shared one. Null when there is no connection or
    /// the server lacks XFixes.
    static std::unique_ptr<X11CursorClassifier> create(std::shared_ptr<X11EventThread> connection);

    gleaner::CursorClass current();

    struct Cursor {
        std::string name;
        gleaner::CursorClassifier::CursorImage image;
    };
    /// The cursor on screen now; nothing when the server does not say.
    std::optional<Cursor> currentCursor();

private:
    explicit X11CursorClassifier(std::shared_ptr<X11EventThread> connection) : connection_(std::move(connection)) {}
    std::shared_ptr<X11EventThread> connection_;
};

}  // namespace app
