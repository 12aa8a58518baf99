#pragma once

#include <algorithm>
#include <chrono>

namespace mezamerun::power {

// The wait before the next try of something outside that keeps failing:
// `first` after the first failure, then twice the last, up to `slowest`.
// A zero `last` means nothing failed since it last worked.
inline std::chrono::milliseconds nextRetryWait(std::chrono::milliseconds last, std::chrono::milliseconds first,
                                               std::chrono::milliseconds slowest)
{
    return last.count() == 0 ? first : std::min(last * 2, slowest);
}

} // namespace mezamerun::power
