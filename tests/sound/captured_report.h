#pragma once

#include "core/trouble_channel.h"
#include "core/user_notice.h"
#include "sound/desktop_sound_service.h"
#include "support/recording_notice.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace mezamerun::sound::test {

// Keeps the lines a sound layer reports, from whichever thread they come.
class CapturedReport {
public:
    std::function<void(const std::string& line)> sink()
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

using RecordingNotice = mezamerun::test::RecordingNotice;

// A trouble channel whose lines and notices the test reads back.
struct CapturedTroubles {
    CapturedReport report;
    RecordingNotice notice;
    core::TroubleChannel channel{report.sink(), &notice};

    std::vector<std::string> lines() const { return report.lines(); }
};

} // namespace mezamerun::sound::test
