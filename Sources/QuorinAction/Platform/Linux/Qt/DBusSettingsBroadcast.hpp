#pragma once

#include <string>
#include <vector>

namespace app {

/// Tells other programs of the session that links changed settings: the session-bus signal
/// "settingsDidChange" of interface "com.velloq.integration" on path
/// "/com/velloq/integration", with the sorted setting names as its one string-list argument
/// ("keys"; empty for commands). Nothing happens without a session bus.
struct DBusSettingsBroadcast {
    DBusSettingsBroadcast() = delete;

    static constexpr const char* path = "/com/velloq/integration";
    static constexpr const char* interface = "com.velloq.integration";
    static constexpr const char* signal = "settingsDidChange";

    /// False when there is no session bus or the signal could not be sent.
    static bool post(const std::vector<std::string>& names);
};

}  // namespace app
