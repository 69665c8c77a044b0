// Builds with libvelloq-app's usage requirements alone: the control of the Qt include probe.
#include "QuorinAction/AppShell.hpp"
#include "QuorinAction/StartUpTask.hpp"

int velloqAppProbe() { return sizeof(app::AppShell) > 0 ? 0 : 1; }
