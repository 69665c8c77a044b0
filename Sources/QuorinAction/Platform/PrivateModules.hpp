#pragma once

#include <filesystem>
#include <string>

namespace app {

/// Where one of our modules lies: beside the file (a library or the executable) whose code holds
/// `anchor`, as `sharedName` ("libvelloq-input.so"), or as `trayName` when that file is the
/// tray's module, which has its own modules, linked against it rather than the shared
/// libraries. Throws `core::Error` (`errorDomain`, code 1, `failurePrefix` and the reason) when
/// the loader does not know that file.
std::filesystem::path privateModulePath(const void* anchor, const char* sharedName, const char* trayName,
                                        const std::string& errorDomain, const std::string& failurePrefix);

}  // namespace app
