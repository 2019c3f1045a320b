#include "startup/ProgramState.h"
#include "startup/Services.h"

namespace {
// Every test program runs as one program's start would: with a session from its beginning to its end.
Session programSession;
// and with every subsystem's calls in place.
const bool servicesInstalled = (InstallServices(), true);
}
