#pragma once

#include "core/user_notice.h"
#include "core/wake_timer.h"

#include <memory>

namespace mezamerun::power {

// The platform's wake timer: a waitable timer on Windows, a timer on
// CLOCK_REALTIME_ALARM elsewhere, held in the program or in its small helper.
// The notice hears when none can be held.
std::unique_ptr<core::WakeTimer> makeSystemWakeTimer(core::UserNotice& notice);

} // namespace mezamerun::power
