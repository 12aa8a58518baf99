#pragma once

#include <string_view>

namespace mezamerun::core {

// What would leave the user asleep although the alarm is set.
enum class Trouble {
    NoSound,     // no route reaches a loudspeaker
    NoWakeTimer, // a suspended machine will not wake for the alarm
    NoKeepAwake, // nothing keeps the machine from suspending meanwhile
};

// Tells the user, where they look, that the alarm may not wake them. The
// layers that meet the trouble decide when it is new; the notice shows it
// without blocking anything, and may be told from any thread.
class UserNotice {
public:
    virtual ~UserNotice() = default;
    // details: what went wrong, in the words of the layer that met it.
    virtual void tell(Trouble trouble, std::string_view details) = 0;
};

} // namespace mezamerun::core
