#include "system_clock.h"

#include <QDateTime>

#include <chrono>

namespace mezamerun::app {

core::LocalDateTime SystemClock::now()
{
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime time = t.time();
    return {d.year(), d.month(), d.day(), time.hour(), time.minute(), time.second(), time.msec()};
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
