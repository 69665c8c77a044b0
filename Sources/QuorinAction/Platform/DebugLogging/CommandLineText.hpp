#pragma once

// The command line's version and help texts. The launcher answers a lone --version or --help
// with them before it loads any library, so this header uses the language's own headers only:
// nothing here may need Core, ICU or the C++ library's compiled code.
#include <string_view>

namespace app::commandlinetext {

/// The help text, without a final line feed.
inline constexpr std::string_view usage =
    R"(Usage: Velloq [--version | --help] [--dump-logs [options] | --dump-settings]

Prints the Velloq version, shows help, dumps recent Velloq log entries
(subsystem com.velloq), or prints a JSON snapshot of every known setting, then
exits. Run the app binary directly (not via dev_run.sh).

Logs are also persistently written to ~/.local/state/QuorinAction/velloq.log.

Options:
  --version, -v          Print the Velloq version and exit
  --help, -h             Show this help
  --dump-logs            Dump recent log entries and exit
  --dump-settings        Print a JSON snapshot of all known settings and exit
  --category=<name>      Only entries from this Log category (e.g. extensions)
  --level=<level>        Only entries at this severity: debug, info, notice, warning, error, fault
  --count=<N>            Max number of lines (default 500)
  --collect=<seconds>    Collect window before dumping (default 4)

Examples:
  Velloq --version
  Velloq --dump-logs --category=extensions --level=error
  Velloq --dump-logs --count=20 --collect=0
  Velloq --dump-settings)";

/// Hands `write` the version line in pieces: "Velloq ", the version ("unknown" when empty),
/// then " (" build ")" when the build is not empty. No final line feed.
template <typename Write>
void writeVersion(std::string_view shortVersion, std::string_view build, Write&& write) {
    write(std::string_view("Velloq "));
    write(shortVersion.empty() ? std::string_view("unknown") : shortVersion);
    if (!build.empty()) {
        write(std::string_view(" ("));
        write(build);
        write(std::string_view(")"));
    }
}

}  // namespace app::commandlinetext
