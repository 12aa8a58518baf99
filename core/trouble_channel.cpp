#include "trouble_channel.h"

#include <cstdio>

namespace mezamerun::core {

TroubleChannel::TroubleChannel(Line line, UserNotice* notice) : line_(std::move(line)), notice_(notice) {}

TroubleChannel::Line TroubleChannel::toStandardError()
{
    return [](const std::string& line) { std::fprintf(stderr, "mezamerun: %s\n", line.c_str()); };
}

// The line is written outside the lock: a standard error that blocks must
// not hold up another thread's report.
void TroubleChannel::problem(std::string_view source, std::string_view kind, std::string_view detail)
{
    {
        const std::lock_guard lock(mutex_);
        if (!said_.emplace(std::string(source), std::string(kind)).second)
            return;
    }
    if (line_)
        line_(std::string(detail));
}

void TroubleChannel::working(std::string_view source)
{
    const std::lock_guard lock(mutex_);
    for (auto said = said_.begin(); said != said_.end();)
        said = said->first == source ? said_.erase(said) : std::next(said);
}

// The notice is told under the lock, so that a trouble that begins on one
// thread and ends on another reaches it in that order. A notice only queues
// what it is told, and never calls back.
void TroubleChannel::begin(Trouble trouble, std::string_view details)
{
    const std::lock_guard lock(mutex_);
    if (standing_.insert(trouble).second && notice_)
        notice_->tell(trouble, details);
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
