#pragma once

#include <filesystem>
#include <string>

#include "Core/System/SharedLibrary.hpp"

namespace app {

/// Where one of our modules lies: beside the file (a library or the executable) whose code holds
/// `anchor`, as `sharedName` ("libvelloq-input.so"), or as `trayName` when that file is the
/// tray's module, which has its own modules, linked against it rather than the shared
/// libraries. Throws `core::Error` (`errorDomain`, code 1, `failurePrefix` and the reason) when
/// the loader does not know that file.
std::filesystem::path privateModulePath(const void* anchor, const char* sharedName, const char* trayName,
                                        const std::string& errorDomain, const std::string& failurePrefix);

/// Opens that module, for the life of the process (its objects and their types outlive any
/// caller), and returns its entry point `entryName`. Throws `core::Error` as `privateModulePath`
/// does, and naming the module or the missing entry point when they cannot be loaded.
template <class Entry>
Entry openPrivateModule(const void* anchor, const char* sharedName, const char* trayName, const char* entryName,
                        const std::string& errorDomain, const std::string& failurePrefix) {
    core::SharedLibrary library(privateModulePath(anchor, sharedName, trayName, errorDomain, failurePrefix).string(),
                                errorDomain, failurePrefix);
    Entry entry = nullptr;
    library.lookUp(entry, entryName);
    library.keep();
    return entry;
}

}  // namespace app
