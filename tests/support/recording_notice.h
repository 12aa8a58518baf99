#pragma once

#include "core/user_notice.h"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mezamerun::test {

// Keeps what the user was told and what was withdrawn, in order, from
// whichever thread it comes. `told` and `withdrawn` may be read directly once
// no other thread tells any more; meanwhile read the copies.
struct RecordingNotice : core::UserNotice {
    using Told = std::pair<core::Trouble, std::string>;

    void tell(core::Trouble trouble, std::string_view details) override
    {
        const std::lock_guard lock(mutex);
        told.emplace_back(trouble, std::string(details));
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
