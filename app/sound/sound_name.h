#pragma once

#include <string_view>

namespace mezamerun::sound {

// A sound is named, never addressed: only letters, digits, "_" and "-", so a
// name can never climb out of the sound directory or point anywhere else.
bool isBareSoundName(std::string_view name);

} // namespace mezamerun::sound
