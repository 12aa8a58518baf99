#pragma once

#include "core/user_notice.h"

#include <functional>
#include <string>
#include <utility>

namespace mezamerun::power {

// What a wake timer says when it cannot be held, on every platform: once,
// as a line of the program's report and in the notice the user sees.
class WakeTrouble {
public:
    using Report = std::function<void(const std::string&)>;

    WakeTrouble(core::UserNotice& notice, Report report) : notice_(notice), report_(std::move(report)) {}

    void tellOnce(const std::string& problem)
    {
        if (std::exchange(told_, true))
            return;
        report_("cannot wake the machine from sleep for the alarm: " + problem
                + "; the alarm rings only while the machine is awake");
        notice_.tell(core::Trouble::NoWakeTimer, problem);
    }

private:
    core::UserNotice& notice_;
    Report report_;
    bool told_ = false;
};

} // namespace mezamerun::power
