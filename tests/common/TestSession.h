#pragma once
// A fresh program session for one test, as a new start of the program would have it: current while
// this lives, the one before current again afterwards. The database and workspace it still holds
// are closed at the end.
//
//   class MyFixture : public ::testing::Test {
//       TestSession session; // first member: every other one may read the session
//   };

#include "startup/ProgramState.h"

class TestSession {
public:
    TestSession() = default;
    ~TestSession();
    TestSession(const TestSession&) = delete;
    TestSession& operator=(const TestSession&) = delete;

    Session* operator->() { return &session_; }

private:
    Session session_;
};
