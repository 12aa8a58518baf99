#include "windows_keep_awake.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace mezamerun::power {
namespace {

constexpr std::string_view kSource = "execution state";
constexpr core::ProblemKind kRefused{kSource, "refused"};

} // namespace

void WindowsKeepAwake::setArmed(bool armed)
{
    if (armed == armed_)
        return;
    armed_ = armed;
    // ES_CONTINUOUS makes the state last until the next call, not one idle period.
    const EXECUTION_STATE before = SetThreadExecutionState(armed ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
    if (!armed)
        return;
    if (before != 0) {
        troubles_.sourceWorking(kSource);
        troubles_.end(core::Trouble::NoKeepAwake);
        return;
    }
    const std::string problem = "SetThreadExecutionState refused to keep the system required";
    troubles_.problem(kRefused, "cannot keep the machine awake while the alarm is armed: " + problem);
    troubles_.begin(core::Trouble::NoKeepAwake, problem);
}

WindowsKeepAwake::~WindowsKeepAwake()
{
    setArmed(false);
}

} // namespace mezamerun::power
