#pragma once

namespace mezamerun::core {

// Keeps the machine from going to sleep while an alarm is armed: an alarm in
// a suspended machine cannot wake anyone. Told after every event whether an
// alarm is armed; it acts on changes only. Where the system offers no way,
// the alarm works as before.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    virtual void setArmed(bool armed) = 0;
    // Whether closing the lid must not suspend the machine either (see
    // lidMustNotSuspend): told after every event, acted on at changes.
    virtual void setLidLocked(bool locked) = 0;
};

} // namespace mezamerun::core
