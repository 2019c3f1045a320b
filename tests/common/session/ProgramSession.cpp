#include "startup/ProgramState.h"

namespace {
// Every test program runs as one program's start would: with a session from its beginning to its end.
Session programSession;
}
