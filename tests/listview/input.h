#pragma once
// The list tests type and click through the same window-system input as the other widget tests.
#include "common/input.h"

namespace lvinput = input;
