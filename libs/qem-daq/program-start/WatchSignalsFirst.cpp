// Linked into each program's executable, never into a library: an executable's pre-initialisers run
// before those of the shared libraries it loads, so SIGTERM, SIGINT and SIGHUP are watched while some
// fifty libraries still initialise, not only from main() on. A sanitizer's runtime initialises in the
// same place, before anything instrumented may run: there main() watches them (DaqGuiApp).

#include "SanitizedBuild.h"

#include <qem-daq/core/QuitRequest.h>

#ifndef QEM_SANITIZED_BUILD
namespace {

// Only what needs no initialised library: a socket pair and the handlers (QuitRequest).
void watchSignalsFirst(int, char **, char **)
{
    QuitRequest::watchUnixSignals();
}

__attribute__((section(".preinit_array"), used)) void (*const watchSignalsFirstEntry)(int, char **, char **) =
    watchSignalsFirst;

} // namespace
#endif
