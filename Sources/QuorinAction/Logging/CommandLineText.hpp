#pragma once

// The command line's version and help texts. The launcher answers a lone --version or --help
// with them before it loads any library, so this header uses the language's own headers only:
// nothing here may need Core, ICU or the C++ library's compiled code.
#include <string_view>

namespace app::commandlinetext {

/// The help text, without a final line feed.
inline constexpr std::string_view usage =
    R"(Usage: velloq [--version | --help] [--dump-logs [options] | --dump-settings]

Prints the Velloq version, shows help, dumps recent Velloq log entries
(journal identifier velloq), or prints a JSON snapshot of every known setting,
then exits. Without options, velloq starts the tray application.

Logs go to the journal (journalctl -t velloq) and are also persistently written
to ~/.local/state/QuorinAction/velloq.log (under $XDG_STATE_HOME when set).
The dump reads the journal, or that file when the journal holds no Velloq entries.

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
  velloq --version
  velloq --dump-logs --category=extensions --level=error
  velloq --dump-logs --count=20 --collect=0
  velloq --dump-settings)";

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
