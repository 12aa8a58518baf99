#include "power/windows_keep_awake.h"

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

// Every test starts from the state of a program that asked for nothing lasting.
class KeepAwake : public ::testing::Test {
protected:
    KeepAwake() { SetThreadExecutionState(kDisarmed); }
    ~KeepAwake() override { SetThreadExecutionState(kDisarmed); }
};

TEST_F(KeepAwake, ArmingRequiresTheSystemUntilDisarmed)
{
    WindowsKeepAwake keepAwake;
    EXPECT_EQ(currentState(), kDisarmed);
    keepAwake.setArmed(true);
    EXPECT_EQ(currentState(), kArmed);
    keepAwake.setArmed(false);
    EXPECT_EQ(currentState(), kDisarmed);
}

TEST_F(KeepAwake, ActsOnChangesOnly)
{
    WindowsKeepAwake keepAwake;
    keepAwake.setArmed(true);
    // Cleared behind its back: a second "armed" is no change and asks nothing.
    SetThreadExecutionState(kDisarmed);
    keepAwake.setArmed(true);
    EXPECT_EQ(currentState(), kDisarmed);
    // Nor does "disarmed" while disarmed.
    WindowsKeepAwake idle;
    SetThreadExecutionState(kArmed);
    idle.setArmed(false);
    EXPECT_EQ(currentState(), kArmed);
}

TEST_F(KeepAwake, TheEndLetsTheSystemSleepAgain)
{
    {
        WindowsKeepAwake keepAwake;
        keepAwake.setArmed(true);
        EXPECT_EQ(currentState(), kArmed);
    }
    EXPECT_EQ(currentState(), kDisarmed);
}

} // namespace
} // namespace mezamerun::power
