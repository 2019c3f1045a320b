#pragma once
// One QApplication for every test of a program (the windows run offscreen). A program registers it
// once, in a file of its own:
//   [[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_x"));

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <gtest/gtest.h>

class QtEnvironment : public ::testing::Environment {
public:
    explicit QtEnvironment(const char* programName) : name_(programName) {}
    void SetUp() override
    {
        if (!QApplication::instance()) {
            argv_[0] = name_.data();
            app_ = new QApplication(argc_, argv_);
        }
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app_;
        app_ = nullptr;
    }

private:
    QByteArray name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QApplication* app_ = nullptr;
};
