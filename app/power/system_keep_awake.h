#pragma once

#include "core/keep_awake.h"

#include <memory>

namespace mezamerun::power {

// The platform's way of keeping the machine awake: the thread's execution
// state on Windows, a logind inhibitor elsewhere.
std::unique_ptr<core::KeepAwake> makeSystemKeepAwake();

} // namespace mezamerun::power
