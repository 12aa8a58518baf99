#include "alarm_notice.h"

#include <cstdio>

namespace mezamerun::core {
namespace {

// The challenge window's own title, and the release button's caption: the
// words the user sees on the windows the notice sends them to.
constexpr const char* kTypeTheSentence = "「おきて！」ウィンドウの文章を、そのとおりに入力してください。";
constexpr const char* kPressRelease = "「アラーム解除」ボタンを押してください。";
constexpr const char* kSnoozedTyping =
    "スヌーズ中です。まもなくまた鳴ります。「おきて！」ウィンドウの文章を入力すると止まります。";

std::string clockText(std::uint16_t hour, std::uint16_t minute)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(hour % 24), static_cast<unsigned>(minute % 60));
    return text;
}

} // namespace

std::optional<AlarmNotice> alarmNotice(const AlarmState& state, WakeMethod method)
{
    const AlarmFields& a = state.Alarm;
    if (a.Ringing != 1 || state.OpeningTitle.RunState != run_state::Started)
        return std::nullopt;
    std::string summary = "アラーム " + clockText(a.AlarmHour, a.AlarmMinute);
    if (method == WakeMethod::SoundOnly)
        return AlarmNotice{summary, kPressRelease};
    if (a.SoundOn == sound_on::Snoozed)
        return AlarmNotice{summary + "（スヌーズ中）", kSnoozedTyping};
    return AlarmNotice{summary, kTypeTheSentence};
}

NoticeCall nextNoticeCall(const std::optional<AlarmNotice>& wanted, const NoticeOnServer& server)
{
    if (!wanted)
        return server.id != 0 ? NoticeCall::Close : NoticeCall::None;
    if (server.id == 0)
        return NoticeCall::Notify;
    return server.shown == wanted ? NoticeCall::None : NoticeCall::Replace;
}

} // namespace mezamerun::core
