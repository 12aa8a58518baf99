#pragma once

#include "alarm_state.h"

#include <cstdint>
#include <string>

namespace mezamerun::core {

// The draw's state, fields of the challenge window; kept for the whole run,
// so a draw with the sound-only method reuses the last typing method's pool.
struct SentenceDrawFields {
    std::string Sentence;      // last taken from the pool; empty before the first
    std::int32_t SentenceNo = 0;
    std::int32_t PoolSize = 0;
    std::int32_t PoolBase = 0;
};

// The pseudo-random generator the draw is given.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Start a new sequence from the current time.
    virtual void reseed() = 0;
    // A uniform integer from 0 to bound - 1; called with bound >= 1 only.
    virtual std::int32_t below(std::int32_t bound) = 0;
};

// Draws a sentence for the method and returns it. With no pool chosen yet the
// draw takes number 0, which has no entry, and the sentence stays as it was.
const std::string& DrawSentence(SentenceDrawFields& draw, WakeMethod method, RandomSource& random);

} // namespace mezamerun::core
