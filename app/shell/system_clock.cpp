#include "system_clock.h"

#include <QDateTime>

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#endif

namespace mezamerun::app {
namespace {

// Milliseconds of a clock that stands still while the machine sleeps.
std::int64_t awakeMilliseconds()
{
#ifdef _WIN32
    // The steady clock of Windows runs on in sleep; the unbiased interrupt
    // time does not. It counts in 100 ns.
    ULONGLONG unbiased = 0;
    QueryUnbiasedInterruptTime(&unbiased);
    return static_cast<std::int64_t>(unbiased / 10000);
#else
    // CLOCK_MONOTONIC, which stops in suspend.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

} // namespace

core::ClockReading SystemClock::now()
{
    const std::int64_t steady = awakeMilliseconds();
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime time = t.time();
    return {{d.year(), d.month(), d.day(), time.hour(), time.minute(), time.second(), time.msec()},
            t.toMSecsSinceEpoch(),
            steady};
}

void ClockSeededRandom::reseed()
{
    engine_.seed(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
}

std::int32_t ClockSeededRandom::below(std::int32_t bound)
{
    return std::uniform_int_distribution<std::int32_t>(0, bound - 1)(engine_);
}

} // namespace mezamerun::app
