#pragma once

#include <string_view>

namespace mezamerun::core {

// Plays a named sound asynchronously: returns at once, a new play cuts off the
// one still playing, and a sound that cannot be played is never an error.
class SoundService {
public:
    virtual ~SoundService() = default;
    virtual void playAsync(std::string_view soundName) = 0;
    // Told after every event whether an alarm is armed (from Start until it
    // ends, its ringing included); acts on changes only. A sound that could
    // not be played matters no longer than the alarm it was for: once the
    // alarm ends, so does what the user was told of it. A service that tells
    // the user nothing has nothing to do.
    virtual void setArmed(bool /*armed*/) {}
};

} // namespace mezamerun::core
