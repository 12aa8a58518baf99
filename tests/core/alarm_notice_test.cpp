#include "core/alarm_notice.h"
#include "core/alarm_tick.h"
#include "core/run_control.h"
#include "core/wake_challenge.h"

#include <gtest/gtest.h>

namespace mezamerun::core {
namespace {

constexpr const char* kTypeTheSentence = "「おきて！」ウィンドウの文章を、そのとおりに入力してください。";
constexpr const char* kPressRelease = "「アラーム解除」ボタンを押してください。";

AlarmState armedFor(int hour, int minute)
{
    AlarmState state;
    state.Alarm.AlarmSet = 1;
    state.Alarm.AlarmHour = static_cast<std::uint16_t>(hour);
    state.Alarm.AlarmMinute = static_cast<std::uint16_t>(minute);
    state.OpeningTitle.RunState = run_state::Started;
    return state;
}

AlarmState ringing(int hour, int minute, std::uint16_t soundOn = sound_on::MaySound)
{
    AlarmState state = armedFor(hour, minute);
    state.Alarm.Ringing = 1;
    state.Alarm.SoundOn = soundOn;
    return state;
}

TEST(AlarmNotice, SaysTheSetTimeAndWhatEndsTheAlarmWhileItRings)
{
    struct Case {
        const char* what;
        AlarmState state;
        WakeMethod method;
        std::optional<AlarmNotice> expected;
    };
    AlarmState released = ringing(7, 0);
    released.OpeningTitle.RunState = run_state::Released;
    const Case cases[] = {
        {"typing, sounding", ringing(7, 0), WakeMethod::Normal, AlarmNotice{"アラーム 07:00", kTypeTheSentence}},
        {"the hard typing method", ringing(6, 5), WakeMethod::Absolute, AlarmNotice{"アラーム 06:05", kTypeTheSentence}},
        {"an evening alarm in 24-hour form", ringing(23, 59), WakeMethod::Normal,
         AlarmNotice{"アラーム 23:59", kTypeTheSentence}},
        {"sound only", ringing(7, 30), WakeMethod::SoundOnly, AlarmNotice{"アラーム 07:30", kPressRelease}},
        {"typing, snoozed", ringing(7, 0, sound_on::Snoozed), WakeMethod::Normal,
         AlarmNotice{"アラーム 07:00（スヌーズ中）",
                     "スヌーズ中です。まもなくまた鳴ります。「おきて！」ウィンドウの文章を入力すると止まります。"}},
        {"armed, not ringing yet", armedFor(7, 0), WakeMethod::Normal, std::nullopt},
        {"never started", AlarmState{}, WakeMethod::Normal, std::nullopt},
        {"released", released, WakeMethod::SoundOnly, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(alarmNotice(c.state, c.method), c.expected);
    }
}

TEST(NextNoticeCall, ShowsReplacesInPlaceAndWithdraws)
{
    const AlarmNotice sounding{"アラーム 07:00", kTypeTheSentence};
    const AlarmNotice snoozed{"アラーム 07:00（スヌーズ中）", "…"};
    struct Case {
        const char* what;
        std::optional<AlarmNotice> wanted;
        NoticeOnServer server;
        NoticeCall expected;
    };
    const Case cases[] = {
        {"nothing wanted, nothing shown", std::nullopt, {}, NoticeCall::None},
        {"the alarm rings", sounding, {}, NoticeCall::Notify},
        {"shown as wanted", sounding, {sounding, 4}, NoticeCall::None},
        {"snoozed", snoozed, {sounding, 4}, NoticeCall::Replace},
        {"sounding again", sounding, {snoozed, 4}, NoticeCall::Replace},
        {"the alarm ended", std::nullopt, {sounding, 4}, NoticeCall::Close},
        {"the service restarted and shows nothing of ours", sounding, {}, NoticeCall::Notify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nextNoticeCall(c.wanted, c.server), c.expected);
    }
}

// The notice follows the alarm through its real events: one at the trigger,
// a replacement at the snooze and at the resume, withdrawn at the end.
TEST(AlarmNotice, FollowsTheAlarmFromTriggerThroughSnoozeToTheTypedSentence)
{
    AlarmState state = armedFor(7, 0);
    const auto at = [](int hour, int minute, int second) { return LocalDateTime{2026, 12, 17, hour, minute, second, 0}; };
    tick(state, at(6, 59, 59), WakeMethod::Normal);
    EXPECT_EQ(alarmNotice(state, WakeMethod::Normal), std::nullopt);

    tick(state, at(7, 0, 0), WakeMethod::Normal);
    const auto sounding = alarmNotice(state, WakeMethod::Normal);
    ASSERT_TRUE(sounding);
    NoticeOnServer server{sounding, 9};

    snooze(state, kBackspace, "");
    const auto snoozed = alarmNotice(state, WakeMethod::Normal);
    ASSERT_TRUE(snoozed);
    EXPECT_NE(snoozed->summary.find("スヌーズ"), std::string::npos);
    EXPECT_EQ(nextNoticeCall(snoozed, server), NoticeCall::Replace);
    server.shown = snoozed;

    tick(state, at(7, 3, 0), WakeMethod::Normal);
    EXPECT_EQ(alarmNotice(state, WakeMethod::Normal), sounding);
    EXPECT_EQ(nextNoticeCall(sounding, server), NoticeCall::Replace);
    server.shown = sounding;

    sentenceTyped(state, "文", "文");
    EXPECT_EQ(nextNoticeCall(alarmNotice(state, WakeMethod::Normal), server), NoticeCall::Close);
}

TEST(AlarmNotice, EndsAtReleaseOfASoundOnlyAlarm)
{
    AlarmState state = ringing(7, 0);
    ASSERT_TRUE(alarmNotice(state, WakeMethod::SoundOnly));
    release(state);
    EXPECT_EQ(alarmNotice(state, WakeMethod::SoundOnly), std::nullopt);
}

} // namespace
} // namespace mezamerun::core
