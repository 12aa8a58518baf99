#include "windows_keep_awake.h"

#include <windows.h>

namespace mezamerun::power {

void WindowsKeepAwake::setArmed(bool armed)
{
    if (armed == armed_)
        return;
    armed_ = armed;
    // ES_CONTINUOUS makes the state last until the next call, not one idle period.
    SetThreadExecutionState(armed ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

WindowsKeepAwake::~WindowsKeepAwake()
{
    setArmed(false);
}

} // namespace mezamerun::power
