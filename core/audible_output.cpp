#include "audible_output.h"

#include <algorithm>

namespace mezamerun::core {

bool outputMustBeHeard(const AlarmState& state)
{
    return state.Alarm.Ringing == 1 && state.OpeningTitle.RunState == run_state::Started;
}

OutputLevel ringingLevel(const OutputLevel& user)
{
    return {false, std::max(user.volume, kLeastRingingVolume)};
}

bool mustRaise(const OutputLevel& user)
{
    return ringingLevel(user) != user;
}

LevelRestore levelToRestore(const OutputLevel& before, const OutputLevel& set, const OutputLevel& now)
{
    LevelRestore restore;
    if (set.muted != before.muted && now.muted == set.muted)
        restore.muted = before.muted;
    if (set.volume != before.volume && now.volume == set.volume)
        restore.volume = before.volume;
    return restore;
}

} // namespace mezamerun::core
