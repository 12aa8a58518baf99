#pragma once

#include "core/keep_awake.h"
#include "core/trouble_channel.h"

namespace mezamerun::power {

// Tells Windows that the system is required while an alarm is armed, so it
// does not go to sleep when idle; cleared at disarming and at the end. When
// Windows refuses, the trouble channel hears it, and the user is told until
// Windows takes it at a later arming.
class WindowsKeepAwake : public core::KeepAwake {
public:
    // `troubles` must outlive this object.
    explicit WindowsKeepAwake(core::TroubleChannel& troubles) : troubles_(troubles) {}
    ~WindowsKeepAwake() override;
    WindowsKeepAwake(const WindowsKeepAwake&) = delete;
    WindowsKeepAwake& operator=(const WindowsKeepAwake&) = delete;

    void setArmed(bool armed) override;
    // Nothing to do: Windows gives applications no way to hold off the sleep
    // that closing the lid asks for; that is the user's own power setting.
    void setLidLocked(bool) override {}

private:
    core::TroubleChannel& troubles_;
    bool armed_ = false;
};

} // namespace mezamerun::power
