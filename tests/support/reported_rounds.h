#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <optional>

namespace mezamerun::test {

// A writer the test kills at random moments runs in a child, which reports
// on a pipe each round of writing it has finished.

// In the child: it dies with the test, should the test end first.
inline void dieWithTest(pid_t test)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test)
        ::_exit(2);
}

// In the child: one round finished.
template <typename Round>
void reportRound(int reports, Round round)
{
    if (::write(reports, &round, sizeof round) != static_cast<ssize_t>(sizeof round))
        ::_exit(4);
}

// In the test, once the child is dead: the last round it reported, if any.
template <typename Round>
std::optional<Round> lastReportedRound(int reports)
{
    std::optional<Round> last;
    Round round{};
    while (::read(reports, &round, sizeof round) == static_cast<ssize_t>(sizeof round))
        last = round;
    return last;
}

} // namespace mezamerun::test
