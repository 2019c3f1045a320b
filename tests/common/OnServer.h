#pragma once
// Whether the tests run against a database server (scripts/test-server.sh sets OSL_TEST_SERVER). A
// test that is not the same there says so itself, first thing, with what differs:
//   SKIP_ON_SERVER("the file's database-wide write lock");

#include <QtGlobal>
#include <gtest/gtest.h>

inline bool OnTestServer() { return !qEnvironmentVariableIsEmpty("OSL_TEST_SERVER"); }

#define SKIP_ON_SERVER(what)                                                                                 \
    do {                                                                                                     \
        if (OnTestServer())                                                                                  \
            GTEST_SKIP() << "the file engine only: " << what;                                                \
    } while (0)

// The other way round: a test of what only a server does.
#define NEEDS_SERVER()                                                                                       \
    do {                                                                                                     \
        if (!OnTestServer())                                                                                 \
            GTEST_SKIP() << "runs on a server (OSL_TEST_SERVER)";                                            \
    } while (0)
