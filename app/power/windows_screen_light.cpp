#include "windows_screen_light.h"

#include <windows.h>

namespace mezamerun::power {

void WindowsScreenLight::lightUp()
{
    // Without ES_CONTINUOUS this is a one-off nudge: the lasting state that
    // keeps the machine awake while armed is left as it is.
    SetThreadExecutionState(ES_DISPLAY_REQUIRED);
}

} // namespace mezamerun::power
