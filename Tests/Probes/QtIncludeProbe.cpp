// Must not build: libvelloq-app gives its users no Qt include path, so code that includes Qt
// cannot land in the library by accident.
#include "QuorinAction/Shell/AppShell.hpp"

#include <QObject>

int velloqAppQtProbe() { return QObject().children().size() == 0 ? 0 : 1; }
