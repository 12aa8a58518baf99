#pragma once

#include "core/keep_awake.h"
#include "core/user_notice.h"

namespace mezamerun::power {

// Tells Windows that the system is required while an alarm is armed, so it
// does not go to sleep when idle; cleared at disarming and at the end. When
// Windows refuses, the notice hears it once.
class WindowsKeepAwake : public core::KeepAwake {
public:
    explicit WindowsKeepAwake(core::UserNotice* notice = nullptr) : notice_(notice) {}
    ~WindowsKeepAwake() override;
    WindowsKeepAwake(const WindowsKeepAwake&) = delete;
    WindowsKeepAwake& operator=(const WindowsKeepAwake&) = delete;

    void setArmed(bool armed) override;
    // Nothing to do: Windows gives applications no way to hold off the sleep
    // that closing the lid asks for; that is the user's own power setting.
    void setLidLocked(bool) override {}

private:
    core::UserNotice* notice_;
    bool armed_ = false;
    bool told_ = false;
};

} // namespace mezamerun::power
