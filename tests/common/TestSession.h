#pragma once
// A fresh program session for one test, as a new start of the program would have it: current while
// this lives, the one before current again afterwards. The database and workspace it still holds
// are closed at the end. Every test program holds one for its whole run; a fixture that needs a
// session of its own holds another:
//
//   class MyFixture : public ::testing::Test {
//       TestSession session; // first member: every other one may read the session
//   };

#include "startup/ProgramState.h"

#include <optional>

class TestSession {
public:
    TestSession();
    ~TestSession();
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    Session* operator->() { return &*session_; }

    // The current session closed and replaced by a fresh one, as the next start of the program
    // would have it.
    static void Renew();

private:
    std::optional<Session> session_;
    TestSession* previous_;
};
