#include "sound/windows_sound_service.h"

#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The slot of the program's import table through which every call to
// PlaySoundA goes.
extern "C" decltype(&PlaySoundA) __imp_PlaySoundA;

namespace mezamerun::sound {
namespace {

struct PlayCall {
    std::string name;
    HMODULE module;
    DWORD flags;
};

std::vector<PlayCall> calls;

BOOL WINAPI recordPlay(LPCSTR name, HMODULE module, DWORD flags)
{
    calls.push_back({name ? name : "(null)", module, flags});
    return TRUE;
}

// The system's PlaySoundA swapped for a recorder while a test runs, so what
// the service hands on is seen whole, sound device or not.
class RecordedPlaySound : public ::testing::Test {
protected:
    RecordedPlaySound()
    {
        calls.clear();
        system_ = swapPlaySound(&recordPlay);
    }
    ~RecordedPlaySound() override { swapPlaySound(system_); }

private:
    static decltype(&PlaySoundA) swapPlaySound(decltype(&PlaySoundA) replacement)
    {
        DWORD protection = 0;
        VirtualProtect(&__imp_PlaySoundA, sizeof __imp_PlaySoundA, PAGE_READWRITE, &protection);
        const auto previous = __imp_PlaySoundA;
        __imp_PlaySoundA = replacement;
        VirtualProtect(&__imp_PlaySoundA, sizeof __imp_PlaySoundA, protection, &protection);
        return previous;
    }

    decltype(&PlaySoundA) system_ = nullptr;
};

TEST_F(RecordedPlaySound, ABareNameIsHandedOnToPlayInTheBackground)
{
    WindowsSoundService service;
    service.playAsync("Beep1");
    service.playAsync("Beep1");
    ASSERT_EQ(calls.size(), 2u);
    for (const PlayCall& call : calls) {
        EXPECT_EQ(call.name, "Beep1");
        EXPECT_EQ(call.module, nullptr);
        EXPECT_EQ(call.flags, static_cast<DWORD>(SND_ASYNC));
    }
}

TEST_F(RecordedPlaySound, ANameWithAPathOrAnythingButANameIsNeverPlayed)
{
    WindowsSoundService service;
    for (const char* name : {"C:\\Windows\\Media\\tada.wav", "..\\Beep1", "sounds/Beep1", "Beep1.wav", "C:Beep1",
                             "\\\\server\\share\\Beep1", "Beep 1", ""})
        service.playAsync(name);
    EXPECT_EQ(calls.size(), 0u);
}

// The system's own PlaySound, with or without a sound device: it returns at
// once and can be stopped.
TEST(SystemPlaySound, ReturnsAtOnceAndStops)
{
    WindowsSoundService service;
    const ULONGLONG start = GetTickCount64();
    service.playAsync("Beep1");
    EXPECT_LT(GetTickCount64() - start, 2000u);
    EXPECT_NE(PlaySoundA(nullptr, nullptr, 0), FALSE);
}

} // namespace
} // namespace mezamerun::sound
