#pragma once

#include "core/audible_output.h"

#include <functional>
#include <memory>
#include <string>

namespace mezamerun::sound {

// Makes the default render endpoint heard while the alarm rings: unmuted and
// at least at half volume, through its IAudioEndpointVolume, and puts the
// user's mute and volume back when it ends, unless the user changed them
// meanwhile (core/audible_output.h has the rules). The endpoint is worked on
// from a thread of its own, started at each change, so the caller never
// waits on the audio service.
class WindowsOutputLevel : public core::AudibleOutput {
public:
    // Takes one line of a report, from the level's own thread (from the
    // caller's, should no thread start).
    using Report = std::function<void(const std::string& line)>;

    // How long the end of the program waits for the level to be put back.
    static constexpr int kFinalRestoreMs = 1000;

    explicit WindowsOutputLevel(Report report = standardErrorReport());
    // At the end of the program while the alarm rings: puts the level back,
    // waiting for it at most kFinalRestoreMs.
    ~WindowsOutputLevel() override;
    WindowsOutputLevel(const WindowsOutputLevel&) = delete;
    WindowsOutputLevel& operator=(const WindowsOutputLevel&) = delete;

    void setMustBeHeard(bool mustBeHeard) override;

    static Report standardErrorReport();

private:
    // Shared with the thread at work, which may outlive this object when the
    // audio service keeps it past the end of the program's wait.
    struct Shared;

    std::shared_ptr<Shared> shared_;
    bool mustBeHeard_ = false;
};

} // namespace mezamerun::sound
