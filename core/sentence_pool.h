#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mezamerun::core {

// The fixed pool of wake-up sentences, numbered. Every entry is full-width
// only, so typing it takes the input method all the way.
struct SentencePoolRange {
    std::int32_t base; // first number
    std::int32_t size; // how many consecutive numbers
};

inline constexpr SentencePoolRange kNormalSentences{1, 6};    // short everyday lines
inline constexpr SentencePoolRange kAbsoluteSentences{21, 25}; // long, awkward lines

// The sentence with that number, or nothing for a number without an entry
// (0, 7 to 20, above 45, negatives).
std::optional<std::string_view> sentenceEntry(std::int32_t number);

} // namespace mezamerun::core
