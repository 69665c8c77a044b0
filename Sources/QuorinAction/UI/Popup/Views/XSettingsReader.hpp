#pragma once

#include <optional>

#include "QuorinAction/UI/Popup/Model/XSettingsData.hpp"

namespace app {

/// Reads the desktop's XSETTINGS over Qt's own X connection: the property of the window that
/// owns `_XSETTINGS_S<screen>`. None without X, without a settings manager, or when its
/// property does not decode. Main thread; one round trip per call.
struct XSettingsReader {
    XSettingsReader() = delete;
    static std::optional<XSettingsData> read();
};

}  // namespace app
