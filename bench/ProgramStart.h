#pragma once
// What the program's start makes before anything reads its state: the session, and every
// subsystem's calls in the services structure.

#include "startup/ProgramState.h"
#include "startup/Services.h"

struct ProgramStart {
    Session session;
    ProgramStart() { InstallServices(); }
};
