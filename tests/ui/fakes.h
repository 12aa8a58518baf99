#pragma once

#include "core/sentence_draw.h"
#include "core/sound_service.h"
#include "core/wall_clock.h"

#include <string>
#include <vector>

namespace mezamerun::test {

// Remembers every sound it was asked to play.
class RecordingSound : public core::SoundService {
public:
    void playAsync(std::string_view name) override { plays.emplace_back(name); }
    std::vector<std::string> plays;
};

// A clock that stands where the test puts it.
class SettableClock : public core::WallClock {
public:
    core::LocalDateTime now() override { return reading; }
    core::LocalDateTime reading{2026, 12, 17, 6, 0, 0, 0};
};

class FirstRandom : public core::RandomSource {
public:
    void reseed() override {}
    std::int32_t below(std::int32_t) override { return 0; }
};

} // namespace mezamerun::test
