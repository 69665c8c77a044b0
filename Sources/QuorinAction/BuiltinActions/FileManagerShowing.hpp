#pragma once

#include <functional>

#include "Core/System/URL.hpp"

namespace app {

/// Shows a file or folder selected in the desktop's file manager. Does not wait for the file
/// manager: `finished` runs later, on the main thread, with whether it showed the item (false:
/// no file manager answers, it refused, or no answer came in time). Callable from any thread.
class FileManagerShowing {
public:
    virtual ~FileManagerShowing() = default;
    virtual void showItem(const core::URL& fileURL, std::function<void(bool shown)> finished) = 0;
};

}  // namespace app
