#pragma once

#include "core/sentence_draw.h"
#include "core/wall_clock.h"

#include <random>

namespace mezamerun::app {

// The clocks of this machine, read together.
class SystemClock : public core::WallClock {
public:
    core::ClockReading now() override;
};

// A uniform generator reseeded from the clock at every draw.
class ClockSeededRandom : public core::RandomSource {
public:
    void reseed() override;
    std::int32_t below(std::int32_t bound) override;

private:
    std::mt19937 engine_;
};

} // namespace mezamerun::app
