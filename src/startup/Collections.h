#pragma once
// The keyed collections live with the controls, which register their lists in them.
#include "controls/Collections.h"
