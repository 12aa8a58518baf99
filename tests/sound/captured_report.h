#pragma once

#include "sound/pulse_sound_service.h"

#include <mutex>
#include <string>
#include <vector>

namespace mezamerun::sound::test {

// Keeps what a sound service reports, from whichever thread it comes.
class CapturedReport {
public:
    PulseSoundService::Report sink()
    {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }

    std::vector<std::string> lines() const
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Counts the rings of a sound service's bell.
struct CountingBell {
    int rings = 0;
    PulseSoundService::Bell bell()
    {
        return [this] { ++rings; };
    }
};

} // namespace mezamerun::sound::test
