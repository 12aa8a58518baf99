#pragma once

#include "core/audible_output.h"

#include <memory>

namespace mezamerun::sound {

// The output that plays the alarm, on the platform the program runs on: the
// default render endpoint on Windows, the sound server's default sink elsewhere.
std::unique_ptr<core::AudibleOutput> makeSystemAudibleOutput();

} // namespace mezamerun::sound
