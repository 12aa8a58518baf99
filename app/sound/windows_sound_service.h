#pragma once

#include "core/sound_service.h"

namespace mezamerun::sound {

// Hands the name to the system's PlaySound, which finds the sound by its
// registered name or as a file, plays it in the background and stops the one
// it is still playing.
class WindowsSoundService : public core::SoundService {
public:
    void playAsync(std::string_view soundName) override;
};

} // namespace mezamerun::sound
