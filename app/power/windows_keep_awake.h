#pragma once

#include "core/keep_awake.h"

namespace mezamerun::power {

// Tells Windows that the system is required while an alarm is armed, so it
// does not go to sleep when idle; cleared at disarming and at the end.
class WindowsKeepAwake : public core::KeepAwake {
public:
    WindowsKeepAwake() = default;
    ~WindowsKeepAwake() override;
    WindowsKeepAwake(const WindowsKeepAwake&) = delete;
    WindowsKeepAwake& operator=(const WindowsKeepAwake&) = delete;

    void setArmed(bool armed) override;

private:
    bool armed_ = false;
};

} // namespace mezamerun::power
