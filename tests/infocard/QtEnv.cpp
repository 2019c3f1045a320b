/*
 * Registers the Qt environment with GoogleTest during static initialization, ahead of the tests.
 */
#include "common/QtEnv.h"

namespace {
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_infocard"));
} // namespace
