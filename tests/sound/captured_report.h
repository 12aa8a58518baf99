#pragma once

#include "core/user_notice.h"
#include "sound/desktop_sound_service.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace mezamerun::sound::test {

// Keeps what a sound service reports, from whichever thread it comes.
class CapturedReport {
public:
    DesktopSoundService::Report sink()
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
    DesktopSoundService::Bell bell()
    {
        return [this] { ++rings; };
    }
};

// Keeps what the user was told, in order.
struct RecordingNotice : core::UserNotice {
    void tell(core::Trouble trouble, std::string_view details) override
    {
        const std::lock_guard lock(mutex);
        told.emplace_back(trouble, std::string(details));
    }
    std::mutex mutex;
    std::vector<std::pair<core::Trouble, std::string>> told;
};

} // namespace mezamerun::sound::test
