/*
 * Holds the one ControlsState of the program and defaults its special members here, where the
 * types behind its owning pointers are complete.
 */
#include "controls/ControlsState.h"

#include "controls/cListView.h"
#include "controls/cSystemHook.h"
#include "controls/cToolTip.h"

ControlsState::ControlsState() = default;
ControlsState::~ControlsState() = default;
ControlsState::ControlsState(ControlsState&&) noexcept = default;
ControlsState& ControlsState::operator=(ControlsState&&) noexcept = default;

namespace {
ControlsState state;
}

ControlsState& Ctl() { return state; }
