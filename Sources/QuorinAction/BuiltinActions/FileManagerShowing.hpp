#pragma once

#include <functional>

#include "Core/System/URL.hpp"

namespace app {

/// Shows a file or folder selected in the desktop's file manager. Does not wait for the file
/// manager: `failed` runs later, on the main thread, when it could not (no file manager answers,
/// it refused, or no answer came in time). Callable from any thread.
class FileManagerShowing {
public:
    virtual ~FileManagerShowing() = default;
    virtual void showItem(const core::URL& fileURL, std::function<void()> failed) = 0;
};

}  // namespace app
