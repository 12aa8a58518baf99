#include "windows_keep_awake.h"

#include <windows.h>

namespace mezamerun::power {

void WindowsKeepAwake::setArmed(bool armed)
{
    if (armed == armed_)
        return;
    armed_ = armed;
    // ES_CONTINUOUS makes the state last until the next call, not one idle period.
    const EXECUTION_STATE before = SetThreadExecutionState(armed ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
    if (before == 0 && armed && notice_ && !told_) {
        told_ = true;
        notice_->tell(core::Trouble::NoKeepAwake, "SetThreadExecutionState refused to keep the system required");
    }
}

WindowsKeepAwake::~WindowsKeepAwake()
{
    setArmed(false);
}

} // namespace mezamerun::power
