#pragma once

namespace mezamerun::core {

// What would leave the user asleep although the alarm is set.
enum class Trouble {
    NoSound,     // no route reaches a loudspeaker
    Unheard,     // an output stays muted or turned down while the alarm rings
    NoWakeTimer, // a suspended machine will not wake for the alarm
    NoKeepAwake, // nothing keeps the machine from suspending meanwhile
    NoLidLock,   // closing the lid would suspend the machine all the same
};

// Tells the user, where they look, that the alarm may not wake them, for as
// long as that stands. The notice shows it without blocking anything, and
// may be told from any thread. It says what the trouble means to the user
// and what they can do; the technical reason goes to standard error only.
class UserNotice {
public:
    virtual ~UserNotice() = default;
    virtual void tell(Trouble trouble) = 0;
    // The trouble is over: what was shown of it goes.
    virtual void withdraw(Trouble trouble) = 0;
};

} // namespace mezamerun::core
