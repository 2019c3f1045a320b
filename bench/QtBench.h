#pragma once
// The start the Qt benchmarks share: the offscreen platform unless one is chosen, the application,
// then the benchmark library's own arguments (null on one it does not know).

#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>

// The offscreen platform unless the environment chooses one (before the application is made).
inline void OffscreenUnlessChosen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline std::unique_ptr<QApplication> StartQtBench(int& argc, char** argv)
{
    OffscreenUnlessChosen();
    auto app = std::make_unique<QApplication>(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return nullptr;
    return app;
}
