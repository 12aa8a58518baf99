#include "alarm_due.h"

namespace mezamerun::core {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kLatestLateness = kHour;

std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The moment recurs every `period`, `offset` into each period of wall time.
std::optional<std::int64_t> reached(const std::optional<LocalDateTime>& previousTick, const LocalDateTime& now,
                                    std::int64_t period, std::int64_t offset)
{
    const std::int64_t nowMs = wallMilliseconds(now);
    const std::int64_t latestMoment = nowMs - floorMod(nowMs - offset, period);
    const bool due = previousTick
                         ? wallMilliseconds(*previousTick) < latestMoment && nowMs - latestMoment <= kLatestLateness
                         : nowMs - latestMoment < 1000;
    return due ? std::optional(latestMoment) : std::nullopt;
}

} // namespace

std::optional<std::int64_t> reachedDailyMoment(const std::optional<LocalDateTime>& previousTick,
                                               const LocalDateTime& now, std::uint16_t hour, std::uint16_t minute)
{
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return reached(previousTick, now, kDay, hour * kHour + minute * kMinute);
}

bool hourlyMomentReached(const std::optional<LocalDateTime>& previousTick, const LocalDateTime& now,
                         std::uint16_t minute)
{
    if (minute > 59)
        return false;
    return reached(previousTick, now, kHour, minute * kMinute).has_value();
}

} // namespace mezamerun::core
