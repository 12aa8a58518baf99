#include "core/trouble_channel.h"
#include "power/windows_keep_awake.h"
#include "support/recording_notice.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace mezamerun::power {
namespace {

constexpr EXECUTION_STATE kArmed = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
constexpr EXECUTION_STATE kDisarmed = ES_CONTINUOUS;

// The thread's execution state as the system holds it. Setting a state answers
// with the one before; setting it again to that same state leaves it as it was.
EXECUTION_STATE currentState()
{
    const EXECUTION_STATE state = SetThreadExecutionState(kDisarmed);
    SetThreadExecutionState(state);
    return state;
}

// Every test starts from the state of a program that asked for nothing
// lasting. Windows takes every state asked for here: nothing is told.
class KeepAwake : public ::testing::Test {
protected:
    KeepAwake() { SetThreadExecutionState(kDisarmed); }
    ~KeepAwake() override
    {
        SetThreadExecutionState(kDisarmed);
        EXPECT_TRUE(notice.told.empty());
    }

    test::RecordingNotice notice;
    core::TroubleChannel troubles{{}, &notice};
};

TEST_F(KeepAwake, ArmingRequiresTheSystemUntilDisarmed)
{
    WindowsKeepAwake keepAwake(troubles);
    EXPECT_EQ(currentState(), kDisarmed);
    keepAwake.setArmed(true);
    EXPECT_EQ(currentState(), kArmed);
    keepAwake.setArmed(false);
    EXPECT_EQ(currentState(), kDisarmed);
}

TEST_F(KeepAwake, ActsOnChangesOnly)
{
    WindowsKeepAwake keepAwake(troubles);
    keepAwake.setArmed(true);
    // Cleared behind its back: a second "armed" is no change and asks nothing.
    SetThreadExecutionState(kDisarmed);
    keepAwake.setArmed(true);
    EXPECT_EQ(currentState(), kDisarmed);
    // Nor does "disarmed" while disarmed.
    WindowsKeepAwake idle(troubles);
    SetThreadExecutionState(kArmed);
    idle.setArmed(false);
    EXPECT_EQ(currentState(), kArmed);
}

TEST_F(KeepAwake, TheEndLetsTheSystemSleepAgain)
{
    {
        WindowsKeepAwake keepAwake(troubles);
        keepAwake.setArmed(true);
        EXPECT_EQ(currentState(), kArmed);
    }
    EXPECT_EQ(currentState(), kDisarmed);
}

} // namespace
} // namespace mezamerun::power
