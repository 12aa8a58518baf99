#include "trouble_channel.h"

#include <cstdio>

namespace mezamerun::core {
namespace {

// A layer may give each of several failures a line of its own; on standard
// error they stay together, as one report.
std::string oneLine(std::string_view details)
{
    std::string line;
    for (const char c : details) {
        if (c == '\n')
            line += "; ";
        else
            line += c;
    }
    return line;
}

} // namespace

TroubleChannel::TroubleChannel(Line line, UserNotice* notice) : line_(std::move(line)), notice_(notice) {}

TroubleChannel::Line TroubleChannel::toStandardError()
{
    return [](const std::string& line) { std::fprintf(stderr, "mezamerun: %s\n", line.c_str()); };
}

// The line is written outside the lock: a standard error that blocks must
// not hold up another thread's report.
void TroubleChannel::problem(ProblemKind kind, std::string_view detail)
{
    {
        const std::lock_guard lock(mutex_);
        if (!said_.emplace(std::string(kind.source), std::string(kind.kind)).second)
            return;
    }
    if (line_)
        line_(std::string(detail));
}

void TroubleChannel::sourceWorking(std::string_view source)
{
    const std::lock_guard lock(mutex_);
    for (auto said = said_.begin(); said != said_.end();)
        said = said->first == source ? said_.erase(said) : std::next(said);
}

void TroubleChannel::working(ProblemKind kind)
{
    const std::lock_guard lock(mutex_);
    said_.erase(std::pair(std::string(kind.source), std::string(kind.kind)));
}

// The notice is told under the lock, so that a trouble that begins on one
// thread and ends on another reaches it in that order. A notice only queues
// what it is told, and never calls back. The line, as problem()'s, is
// written outside the lock.
void TroubleChannel::begin(Trouble trouble, std::string_view details)
{
    {
        const std::lock_guard lock(mutex_);
        if (!standing_.insert(trouble).second)
            return;
        if (notice_)
            notice_->tell(trouble);
    }
    if (line_ && !details.empty())
        line_(oneLine(details));
}

void TroubleChannel::end(Trouble trouble)
{
    const std::lock_guard lock(mutex_);
    if (standing_.erase(trouble) != 0 && notice_)
        notice_->withdraw(trouble);
}

bool TroubleChannel::stands(Trouble trouble) const
{
    const std::lock_guard lock(mutex_);
    return standing_.contains(trouble);
}

} // namespace mezamerun::core
