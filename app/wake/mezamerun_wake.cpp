// mezamerun-wake SECONDS
//
// Holds a timer that wakes a suspended machine at SECONDS (since the epoch,
// in decimal), for as long as its standard input stays open. The alarm clock
// starts it where it may not set such a timer itself: the package gives this
// program alone the capability CAP_WAKE_ALARM. Anyone may run it, so it reads
// no environment and no file and takes nothing but that one number, within
// the next 48 hours.
//
// Exit status: 0 when the moment came or standard input was closed; 1 when
// the timer could not be set; 2 when the argument was refused.

#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

namespace {

constexpr std::int64_t kLongestAheadSeconds = 48 * 60 * 60;

int refuse(const char* why)
{
    std::fprintf(stderr, "mezamerun-wake: %s\n", why);
    return 2;
}

int fail(const char* what)
{
    std::fprintf(stderr, "mezamerun-wake: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// Decimal digits and nothing else: no sign, no blanks, no suffix.
std::optional<std::int64_t> secondsOf(std::string_view text)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return refuse("usage: mezamerun-wake SECONDS (the moment to wake at, in seconds since the epoch)");
    const std::optional<std::int64_t> moment = secondsOf(argv[1]);
    if (!moment)
        return refuse("the moment is not a number of seconds");
    const std::int64_t now = std::time(nullptr);
    if (*moment <= now)
        return refuse("the moment is not in the future");
    if (*moment - now > kLongestAheadSeconds)
        return refuse("the moment is more than 48 hours ahead");
    // A closed standard input would be reused for the timer, and then
    // nothing could end the helper before its moment.
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0)
        return refuse("standard input is not open");

    const int timer = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (timer < 0)
        return fail("cannot create a wake timer");
    itimerspec value{};
    value.it_value.tv_sec = static_cast<std::time_t>(*moment);
    if (::timerfd_settime(timer, TFD_TIMER_ABSTIME, &value, nullptr) != 0)
        return fail("cannot set the wake timer");

    pollfd watched[] = {{timer, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot wait");
        }
        if (watched[0].revents != 0)
            return 0; // the moment came: the machine is awake
        if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return 0;
        if ((watched[1].revents & POLLIN) != 0) {
            char ignored[64];
            const ssize_t got = ::read(STDIN_FILENO, ignored, sizeof ignored);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                return 0;
        }
    }
}
