// One QApplication for every test of this folder (the windows run offscreen).
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_startup";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
