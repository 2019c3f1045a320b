// One QApplication for every test of this folder (the windows run offscreen).
#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance()) {
            // QApplication keeps references to argc and argv for its whole life, so they must be
            // static.
            static int argc = 1;
            static char name[] = "test_history";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        // Pending deletions run while the application still exists, since widgets must not outlive
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// GoogleTest takes ownership of the environment and deletes it itself.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
