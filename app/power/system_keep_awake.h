#pragma once

#include "core/keep_awake.h"
#include "core/user_notice.h"

#include <memory>

namespace mezamerun::power {

// The platform's way of keeping the machine awake: the thread's execution
// state on Windows; elsewhere the desktop's own power policy and logind's
// locks. The notice hears when nothing keeps the machine awake.
std::unique_ptr<core::KeepAwake> makeSystemKeepAwake(core::UserNotice& notice);

} // namespace mezamerun::power
