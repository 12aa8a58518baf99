#pragma once

#include <string_view>

namespace mezamerun::core {

// Plays a named sound asynchronously: returns at once, a new play cuts off the
// one still playing, and a sound that cannot be played is never an error.
class SoundService {
public:
    virtual ~SoundService() = default;
    virtual void playAsync(std::string_view soundName) = 0;
};

} // namespace mezamerun::core
