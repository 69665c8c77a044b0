// Builds with libvelloq-app's usage requirements alone: the control of the Qt include probe.
#include "QuorinAction/Shell/AppShell.hpp"
#include "QuorinAction/Shell/StartUpTask.hpp"

int velloqAppProbe() { return sizeof(app::AppShell) > 0 ? 0 : 1; }
