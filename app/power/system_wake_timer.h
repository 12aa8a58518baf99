#pragma once

#include "core/trouble_channel.h"
#include "core/wake_timer.h"

#include <memory>

namespace mezamerun::power {

// The platform's wake timer: a waitable timer on Windows, a timer on
// CLOCK_REALTIME_ALARM elsewhere, held in the program or in its small helper.
// The trouble channel, which must outlive it, hears when none can be held,
// and when one is held again or none is wanted any more.
std::unique_ptr<core::WakeTimer> makeSystemWakeTimer(core::TroubleChannel& troubles);

} // namespace mezamerun::power
