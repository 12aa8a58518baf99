#pragma once

#include "core/keep_awake.h"
#include "core/trouble_channel.h"

#include <memory>

namespace mezamerun::power {

// The platform's way of keeping the machine awake: the thread's execution
// state on Windows; elsewhere the desktop's own power policy and logind's
// locks. The trouble channel, which must outlive it, hears when nothing keeps
// the machine awake, and when something does again.
std::unique_ptr<core::KeepAwake> makeSystemKeepAwake(core::TroubleChannel& troubles);

} // namespace mezamerun::power
