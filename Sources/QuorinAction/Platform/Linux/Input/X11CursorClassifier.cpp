/*
 * Reads the displayed cursor's name and pixels over the shared X connection and hands them to
 * `CursorClassifier::classify`. Each question fetches the image anew, with nothing kept between
 * calls.
 */
#include "QuorinAction/Platform/Linux/Input/X11CursorClassifier.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace app {

std::unique_ptr<X11CursorClassifier> X11CursorClassifier::create(std::shared_ptr<X11EventThread> connection) {
    if (!connection) return nullptr;
    bool hasFixes = false;
    // `run` executes the lambda on this thread before it returns, so capturing locals by reference
    // is sound.
    connection->run([&hasFixes](Display* display) {
        int eventBase = 0, errorBase = 0;
        hasFixes = XFixesQueryExtension(display, &eventBase, &errorBase) != 0;
        int major = 4, minor = 0;
        // XFixes expects a client to announce its version before its other requests.
        if (hasFixes) XFixesQueryVersion(display, &major, &minor);
    });
    if (!hasFixes) return nullptr;
    return std::unique_ptr<X11CursorClassifier>(new X11CursorClassifier(std::move(connection)));
}

std::optional<X11CursorClassifier::Cursor> X11CursorClassifier::currentCursor() {
    XFixesCursorImage* image = nullptr;
    connection_->run([&image](Display* display) { image = XFixesGetCursorImage(display); });
    if (!image) return std::nullopt;
    Cursor cursor;
    if (image->name) cursor.name = image->name;
    cursor.image.width = image->width;
    cursor.image.height = image->height;
    // One pixel per unsigned long, ARGB in its low 32 bits.
    const std::size_t count = std::size_t(image->width) * std::size_t(image->height);
    cursor.image.pixels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) cursor.image.pixels.push_back(static_cast<std::uint32_t>(image->pixels[i]));
    // Xlib returns the image, name and pixels as one block, so this single call frees them all;
    // the copies above must come first.
    XFree(image);
    return cursor;
}

gleaner::CursorClass X11CursorClassifier::current() {
    const auto cursor = currentCursor();
    if (!cursor) return gleaner::CursorClass::unknown;
    return gleaner::CursorClassifier::classify(cursor->name, cursor->image);
}

}  // namespace app
