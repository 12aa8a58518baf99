/*
 * Checks the wake challenge's state changes on an AlarmState. snooze pauses the sound when
 * Backspace is pressed in an empty box and moves the resume minute on. sentenceTyped ends the
 * alarm only on an exact match and returns the window effects in order. challengeMustStayUp says
 * whether the challenge has to stay shown. Each test starts from sounding() and then changes
 * single fields.
 */
#include "core/wake_challenge.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

// A sounding alarm, ready for a snooze.
AlarmState sounding()
{
    AlarmState state;
    state.OpeningTitle.RunState = run_state::Started;
    state.Alarm.AlarmSet = 1;
    state.Alarm.Ringing = 1;
    state.Alarm.SoundOn = sound_on::MaySound;
    // The later checks compare against this 30: it becomes 33 after a snooze and stays 30 after a
    // refused one.
    state.Alarm.ResumeMinute = 30;
    state.GetGame.SnoozeReady = snooze_ready::Ready;
    return state;
}

TEST(Snooze, BackspaceInTheEmptyBoxPausesUntilThreeMinutesAfterTheResumeMinute)
{
    AlarmState state = sounding();
    EXPECT_TRUE(snooze(state, kBackspace, "").empty());
    EXPECT_EQ(state.GetGame.SnoozeReady, snooze_ready::Taken);
    EXPECT_EQ(state.Alarm.SoundOn, sound_on::Snoozed);
    EXPECT_EQ(state.Alarm.SnoozeCount, 1);
    EXPECT_EQ(state.Alarm.ResumeMinute, 33);
}

TEST(Snooze, TheResumeMinuteWrapsIntoTheNextHour)
{
    // The minute wraps modulo 60: 57+3=60 gives 0, and 59+3=62 gives 2.
    for (const auto& [from, to] : {std::pair{57, 0}, {58, 1}, {59, 2}}) {
        AlarmState state = sounding();
        state.Alarm.ResumeMinute = static_cast<std::uint16_t>(from);
        snooze(state, kBackspace, "");
        EXPECT_EQ(state.Alarm.ResumeMinute, to);
    }
}

TEST(Snooze, IsNotTakenUnlessEveryGuardHolds)
{
    struct Case {
        const char* name;
        int key;
        const char* textBefore;
        std::uint16_t snoozeCount;
        std::uint16_t snoozeReady;
    };
    // Each row differs from sounding() in one guard only, so each refusal is caused by that guard
    // alone.
    const Case refused[] = {
        {"another key", 'a', "", 0, snooze_ready::Ready},
        {"Delete is not Backspace", 127, "", 0, snooze_ready::Ready},
        {"text in the box", kBackspace, "お", 0, snooze_ready::Ready},
        {"five snoozes taken", kBackspace, "", 5, snooze_ready::Ready},
        {"already snoozed", kBackspace, "", 1, snooze_ready::Taken},
        {"before any alarm", kBackspace, "", 0, snooze_ready::NotYet},
    };
    for (const Case& c : refused) {
        AlarmState state = sounding();
        state.Alarm.SnoozeCount = c.snoozeCount;
        state.GetGame.SnoozeReady = c.snoozeReady;
        snooze(state, c.key, c.textBefore);
        // A refused snooze leaves the sound, the count and the resume minute as they were.
        EXPECT_EQ(state.Alarm.SoundOn, sound_on::MaySound) << c.name;
        EXPECT_EQ(state.Alarm.SnoozeCount, c.snoozeCount) << c.name;
        EXPECT_EQ(state.Alarm.ResumeMinute, 30) << c.name;
    }
}

TEST(SentenceTyped, TheExactSentenceEndsTheAlarmInOrder)
{
    // The sentence ends the alarm whether the sound is playing or snoozed.
    for (std::uint16_t soundOn : {sound_on::MaySound, sound_on::Snoozed}) {
        AlarmState state = sounding();
        state.Alarm.SoundOn = soundOn;
        state.Alarm.SnoozeCount = 2;
        // The effects are compared as a sequence, so their order is part of the contract.
        EXPECT_EQ(sentenceTyped(state, "おはよう", "おはよう"),
                  (Effects{fx::show(Window::OpeningTitle), fx::hide(Window::GetGame),
                           fx::setNormal(Window::OpeningTitle), fx::setText(Window::GetGame, Control::Write1, "")}));
        EXPECT_EQ(state.Alarm.SoundOn, sound_on::Stopped);
        EXPECT_EQ(state.Alarm.Ringing, 0);
        EXPECT_EQ(state.OpeningTitle.RunState, run_state::Released);
        // Ending the alarm leaves the snooze count and AlarmSet alone; it changes only the sound,
        // the ringing flag and the run state.
        EXPECT_EQ(state.Alarm.SnoozeCount, 2);
        EXPECT_EQ(state.Alarm.AlarmSet, 1);
        // Emptying the box is a change too, and ends nothing more.
        EXPECT_TRUE(sentenceTyped(state, "", "おはよう").empty());
    }
}

TEST(SentenceTyped, AnythingButTheExactBytesDoesNothing)
{
    const char* sentence = "メザメルン！気に入っていただけて光栄です。ありがとうね。";
    // Each near miss differs from the sentence by one mark, a leading space, its script, or by
    // being empty.
    const char* nearMisses[] = {
        "メザメルン！気に入っていただけて光栄です。ありがとうね",
        "メザメルン！気に入っていただけて光栄です。ありがとうね。。",
        "メザメルン!気に入っていただけて光栄です。ありがとうね。",
        " メザメルン！気に入っていただけて光栄です。ありがとうね。",
        "めざめるん！気に入っていただけて光栄です。ありがとうね。",
        "",
    };
    for (const char* typed : nearMisses) {
        AlarmState state = sounding();
        EXPECT_TRUE(sentenceTyped(state, typed, sentence).empty()) << typed;
        EXPECT_EQ(state.Alarm.Ringing, 1);
        EXPECT_EQ(state.OpeningTitle.RunState, run_state::Started);
    }
}

TEST(ChallengeMustStayUp, OnlyWhileAStartedAlarmRings)
{
    AlarmState state = sounding();
    EXPECT_TRUE(challengeMustStayUp(state));
    state.Alarm.SoundOn = sound_on::Snoozed;
    EXPECT_TRUE(challengeMustStayUp(state));
    // Even while snoozed, a released run state ends the need for the challenge.
    state.OpeningTitle.RunState = run_state::Released;
    EXPECT_FALSE(challengeMustStayUp(state));
    state = sounding();
    // After the sentence, the sound is Stopped and the run state is Released, so the challenge may
    // close.
    sentenceTyped(state, "おはよう", "おはよう");
    EXPECT_FALSE(challengeMustStayUp(state));
}

} // namespace
} // namespace mezamerun::core
