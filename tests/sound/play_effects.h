#pragma once

#include "core/effects.h"
#include "core/sound_service.h"

namespace mezamerun::sound::test {

// Plays what the effects of an event ask to be played, as the windows would,
// and tells how many sounds that was.
inline int playSounds(const core::Effects& effects, core::SoundService& sound)
{
    int played = 0;
    for (const core::Effect& effect : effects) {
        if (effect.action == core::Action::PlaySound) {
            sound.playAsync(effect.text);
            ++played;
        }
    }
    return played;
}

} // namespace mezamerun::sound::test
