#pragma once

#include "QuorinAction/Platform/DesktopServices.hpp"

/// The input library's entry point, which the shell looks up after opening
/// "libvelloq-input.so": the session's backends, owned by the caller.
extern "C" __attribute__((visibility("default"))) app::DesktopServices* velloq_make_desktop_services();
