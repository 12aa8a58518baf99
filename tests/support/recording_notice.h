#pragma once

#include "core/user_notice.h"

#include <mutex>
#include <vector>

namespace mezamerun::test {

// Keeps what the user was told and what was withdrawn, in order, from
// whichever thread it comes. `told` and `withdrawn` may be read directly once
// no other thread tells any more; meanwhile read the copies.
struct RecordingNotice : core::UserNotice {
    using Told = core::Trouble;

    void tell(core::Trouble trouble) override
    {
        const std::lock_guard lock(mutex);
        told.push_back(trouble);
    }
    void withdraw(core::Trouble trouble) override
    {
        const std::lock_guard lock(mutex);
        withdrawn.push_back(trouble);
    }

    std::vector<Told> toldSoFar() const
    {
        const std::lock_guard lock(mutex);
        return told;
    }
    std::vector<core::Trouble> withdrawnSoFar() const
    {
        const std::lock_guard lock(mutex);
        return withdrawn;
    }
    std::size_t count() const { return toldSoFar().size(); }

    mutable std::mutex mutex;
    std::vector<Told> told;
    std::vector<core::Trouble> withdrawn;
};

} // namespace mezamerun::test
