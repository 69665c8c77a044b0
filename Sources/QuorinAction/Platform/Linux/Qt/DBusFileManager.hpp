#pragma once

#include <chrono>

#include "QuorinAction/BuiltinActions/FileManagerShowing.hpp"

namespace app {

/// The desktop's file manager through org.freedesktop.FileManager1 `ShowItems` on the session
/// bus. The call is made from the Qt main thread and not waited for; `failed` runs there when
/// no file manager owns or can be started for the name, it answers an error, or it does not
/// answer within the time-out. Nothing runs a shell.
class DBusFileManager final : public FileManagerShowing {
public:
    explicit DBusFileManager(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) : timeout_(timeout) {}

    void showItem(const core::URL& fileURL, std::function<void(bool shown)> finished) override;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace app
