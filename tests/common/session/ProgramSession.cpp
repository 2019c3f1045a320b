#include "common/TestSession.h"
#include "startup/Services.h"

namespace {
// Every test program runs as one program's start would: with a session from its beginning to its
// end, and with every subsystem's calls in place.
TestSession programSession;
const bool servicesInstalled = (InstallServices(), true);
} // namespace
