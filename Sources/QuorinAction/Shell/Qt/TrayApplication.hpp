#pragma once

namespace app {

/// The normal run of the tray application on Qt: one instance per session (a later launch
/// forwards its links or a reopen and ends with status 0), the tray item, the link router, the
/// permission manager and the rest of the launch. Answers the exit status.
struct AppRuntime {
    AppRuntime() = delete;

    static int run(int argc, char** argv);
};

}  // namespace app

/// The entry point the executable looks up after loading this library.
extern "C" __attribute__((visibility("default"))) int velloq_run_app(int argc, char** argv);
