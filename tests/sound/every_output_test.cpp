// The alarm heard on every output of a desk with headphones, a muted built-in
// speaker and an HDMI monitor turned down, through a restart of the server,
// a crash of the program and a second copy ringing beside it.

#include "captured_report.h"
#include "on_private_server.h"
#include "private_sound_server.h"
#include "sink_level.h"
#include "tone_analysis.h"

#include "core/trouble_channel.h"
#include "sound/level_record_file.h"
#include "sound/pulse_beeps.h"
#include "sound/pulse_levels.h"
#include "sound/pulse_session.h"
#include "sound/sound_source.h"
#include "support/child_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mezamerun::sound {
namespace {

using test::MonitorRecording;
using test::server;

constexpr double kRate = MonitorRecording::kSampleRate;
constexpr std::uint32_t kNormal = core::kNormalVolume;
constexpr std::uint32_t kHalf = kNormal / 2;
constexpr std::uint32_t kFivePercent = 3277;

const QString kHeadphones = QStringLiteral("headphones");
const QString kSpeaker = QStringLiteral("speaker");
const QString kMonitor = QStringLiteral("hdmi");

using test::SinkLevel;
using test::sinkLevel;

bool setSink(const QString& sink, const SinkLevel& level)
{
    return test::setSinkLevel(sink, level);
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > milliseconds)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool heardLevel(const std::optional<SinkLevel>& level)
{
    return level && !level->muted && !level->channels.empty() &&
           *std::max_element(level->channels.begin(), level->channels.end()) >= kHalf;
}

const SinkLevel kHeadphonesAsSet{false, {kNormal, kNormal}};
const SinkLevel kSpeakerAsSet{true, {kNormal, kNormal}};
const SinkLevel kMonitorAsSet{false, {kFivePercent, kFivePercent}};

QString recordPath()
{
    return server->runtimeDirectory() + QStringLiteral("/mezamerun/levels");
}

// Whether the record on disk lists exactly `ringers`, in order, as holding
// each output the alarm raises on the desk: the speaker and the monitor.
bool raisedOutputsHeldBy(const std::vector<core::RingerId>& ringers)
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const auto record = core::parseLevelRecord(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!record)
        return false;
    for (const QString& sink : {kSpeaker, kMonitor}) {
        const core::RecordedOutput* output = record->find(sink.toStdString());
        if (!output || output->ringers != ringers)
            return false;
    }
    return true;
}

std::shared_ptr<const WaveSound> alarmSound()
{
    ResolvedSound resolved =
        resolveSound("Beep1", {QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}, PulseBeeps::kMaxSampleBytes);
    return resolved.sound;
}

Beep beepNumber(std::uint64_t number, const std::shared_ptr<const WaveSound>& sound)
{
    return {number, sampleCacheName("Beep1", *sound), sound, std::chrono::steady_clock::now() + kLatestStart};
}

// The desk: headphones left plugged in as the default output, the built-in
// speaker muted, the monitor turned down to 5 %, as each case begins.
class EveryOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!server->isRunning())
            return;
        const std::pair<QString, QString> sinks[] = {
            {kHeadphones, QStringLiteral("device.description=Headphones device.form_factor=headphone")},
            {kSpeaker, QStringLiteral("device.description=Speakers device.form_factor=internal")},
            {kMonitor, QStringLiteral("device.description=HDMI device.form_factor=tv")},
        };
        for (const auto& [name, properties] : sinks) {
            server->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                           QStringLiteral("sink_name=") + name,
                           QStringLiteral("sink_properties='%1'").arg(properties)});
        }
        server->pactl({QStringLiteral("set-default-sink"), kHeadphones});
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << "no private sound server: " << server->problem().toStdString();
        ASSERT_TRUE(sound_) << "no Beep1.wav";
        ASSERT_TRUE(setSink(kHeadphones, kHeadphonesAsSet));
        ASSERT_TRUE(setSink(kSpeaker, kSpeakerAsSet));
        ASSERT_TRUE(setSink(kMonitor, kMonitorAsSet));
        QFile::remove(recordPath());
    }

    bool deskAsSet() const
    {
        return sinkLevel(kHeadphones) == kHeadphonesAsSet && sinkLevel(kSpeaker) == kSpeakerAsSet &&
               sinkLevel(kMonitor) == kMonitorAsSet;
    }

    static bool everyOutputHeard()
    {
        return heardLevel(sinkLevel(kHeadphones)) && heardLevel(sinkLevel(kSpeaker)) && heardLevel(sinkLevel(kMonitor));
    }

    std::shared_ptr<const WaveSound> sound_ = alarmSound();
    test::CapturedReport lines_;
    test::RecordingNotice notice_;
    core::TroubleChannel troubles_{lines_.sink(), &notice_};
};

TEST_F(EveryOutput, EachOutputBeepsInEverySecondOfTheRingAndGoesBackAfter)
{
    std::vector<std::unique_ptr<MonitorRecording>> recordings;
    for (const QString& sink : {kHeadphones, kSpeaker, kMonitor}) {
        recordings.push_back(std::make_unique<MonitorRecording>(*server, sink + QStringLiteral(".monitor")));
        ASSERT_EQ(recordings.back()->start(), QString());
    }
    std::vector<std::size_t> from;
    for (const auto& recording : recordings)
        from.push_back(recording->sampleCount());

    constexpr int kSeconds = 8;
    {
        const auto session = std::make_shared<PulseSession>();
        PulseLevels levels(session, troubles_, LevelRecordFile::inRuntimeDirectory());
        PulseBeeps beeps(session, {});
        // A beep at the start of each second, as the tick plays them: the
        // checks made within a second do not put off the next beep.
        const auto ringStart = std::chrono::steady_clock::now();
        for (int second = 0; second < kSeconds; ++second) {
            // As the program does: the output is told before each beep.
            levels.setMustBeHeard(true);
            EXPECT_EQ(beeps.play(beepNumber(static_cast<std::uint64_t>(second + 1), sound_)), std::nullopt);
            if (second == 2) {
                EXPECT_TRUE(everyOutputHeard());
                EXPECT_TRUE(QFile::exists(recordPath())) << "the user's levels are not written down";
            }
            std::this_thread::sleep_until(ringStart + std::chrono::seconds(second + 1));
        }
        levels.setMustBeHeard(false);
        EXPECT_TRUE(waitUntil([this] { return deskAsSet(); }, 3000))
            << "headphones " << sinkLevel(kHeadphones) << ", speaker " << sinkLevel(kSpeaker) << ", monitor "
            << sinkLevel(kMonitor);
        EXPECT_TRUE(waitUntil([] { return !QFile::exists(recordPath()); }, 1000)) << "the record outlived the put-back";
    }

    for (std::size_t i = 0; i < recordings.size(); ++i) {
        SCOPED_TRACE(recordings[i]->sampleCount());
        const std::vector<std::int16_t> samples = recordings[i]->samplesFrom(from[i]);
        const std::vector<std::size_t> onsets = test::toneOnsets(samples, 2000, kRate);
        EXPECT_GE(onsets.size(), static_cast<std::size_t>(kSeconds - 1)) << "output " << i << " missed beeps";
        for (std::size_t beep = 1; beep < onsets.size(); ++beep)
            EXPECT_NEAR(1000.0 * static_cast<double>(onsets[beep] - onsets[beep - 1]) / kRate, 1000, 200);
    }
    EXPECT_EQ(lines_.lines(), std::vector<std::string>{});
    EXPECT_TRUE(notice_.told.empty());
}

// The sink-inputs the server lists, "index sink ..." each.
QStringList sinkInputs()
{
    const auto listed = server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    return listed ? listed->trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{};
}

// The start button's test beep goes to the default output alone.
TEST_F(EveryOutput, TheTestBeepPlaysOnTheDefaultOutputOnly)
{
    const auto sinks = server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    ASSERT_TRUE(sinks);
    QString headphonesIndex;
    for (const QString& line : sinks->split(QLatin1Char('\n'))) {
        if (line.section(QLatin1Char('\t'), 1, 1) == kHeadphones)
            headphonesIndex = line.section(QLatin1Char('\t'), 0, 0);
    }
    const QStringList before = sinkInputs();
    const auto session = std::make_shared<PulseSession>();
    PulseBeeps beeps(session, {});
    EXPECT_EQ(beeps.play(beepNumber(1, sound_)), std::nullopt);
    QStringList added;
    EXPECT_TRUE(waitUntil(
        [&] {
            added.clear();
            for (const QString& input : sinkInputs()) {
                if (!before.contains(input))
                    added << input;
            }
            return !added.isEmpty();
        },
        2000));
    QThread::msleep(200);
    ASSERT_EQ(added.size(), 1) << added.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(added.front().section(QLatin1Char('\t'), 1, 1), headphonesIndex) << "not on the default output";
    EXPECT_TRUE(deskAsSet());
}

// An output plugged in while the alarm rings joins it within about a second;
// one that goes away is dropped without a word.
TEST_F(EveryOutput, AnOutputThatComesOrGoesDuringTheRingIsFollowed)
{
    const auto session = std::make_shared<PulseSession>();
    PulseLevels levels(session, troubles_, LevelRecordFile::inRuntimeDirectory());
    PulseBeeps beeps(session, {});
    levels.setMustBeHeard(true);
    ASSERT_TRUE(waitUntil(everyOutputHeard, 2000));

    const auto module = server->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                       QStringLiteral("sink_name=bluetooth")});
    ASSERT_TRUE(module);
    ASSERT_TRUE(setSink(QStringLiteral("bluetooth"), {true, {kFivePercent, kFivePercent}}));
    EXPECT_TRUE(waitUntil([] { return heardLevel(sinkLevel(QStringLiteral("bluetooth"))); }, 2000));
    ASSERT_TRUE(server->pactl({QStringLiteral("unload-module"), module->trimmed()}));
    for (std::uint64_t number = 1; number <= 3; ++number) {
        EXPECT_EQ(beeps.play(beepNumber(number, sound_)), std::nullopt);
        QThread::msleep(1000);
    }
    levels.setMustBeHeard(false);
    EXPECT_TRUE(waitUntil([this] { return deskAsSet(); }, 3000));
    EXPECT_EQ(lines_.lines(), std::vector<std::string>{});
}

// Something else keeps the speaker muted (a mixer, another program): the
// user is told after a few seconds, and the notice goes once it is heard.
TEST_F(EveryOutput, AnOutputThatStaysUnheardIsToldWhileItLasts)
{
    const auto session = std::make_shared<PulseSession>();
    PulseLevels levels(session, troubles_, LevelRecordFile::inRuntimeDirectory());
    levels.setMustBeHeard(true);
    const auto toldUnheard = [this] {
        const auto told = notice_.toldSoFar();
        return std::find(told.begin(), told.end(), core::Trouble::Unheard) != told.end();
    };
    QElapsedTimer keptMuted;
    keptMuted.start();
    while (!toldUnheard() && keptMuted.elapsed() < 8000) {
        server->pactl({QStringLiteral("set-sink-mute"), kSpeaker, QStringLiteral("1")});
        QThread::msleep(150);
    }
    ASSERT_TRUE(toldUnheard()) << "not told of an output kept muted for 8 s";
    EXPECT_GE(keptMuted.elapsed(), 2500) << "told before the raise had a chance";
    EXPECT_TRUE(notice_.withdrawnSoFar().empty());

    EXPECT_TRUE(waitUntil([this] { return !notice_.withdrawnSoFar().empty(); }, 3000))
        << "the notice stayed after the output was heard again";
    EXPECT_TRUE(everyOutputHeard());
    levels.setMustBeHeard(false);
    EXPECT_TRUE(waitUntil([this] { return deskAsSet(); }, 3000));
}

// A copy of the program ringing in a process of its own.
class RingingCopy {
public:
    RingingCopy()
    {
        copy_.setProcessEnvironment(server->toolEnvironment());
        mezamerun::test::endWithThisProcess(copy_);
        copy_.start(QStringLiteral(MEZAMERUN_SOUND_HOST), {});
    }
    ~RingingCopy() { mezamerun::test::stopProcess(copy_); }
    RingingCopy(const RingingCopy&) = delete;
    RingingCopy& operator=(const RingingCopy&) = delete;

    bool ringing() { return copy_.waitForReadyRead(5000) && copy_.readAllStandardOutput().contains("beep"); }
    // Who this copy is in the record of levels.
    std::optional<core::RingerId> ringer() const { return ringerOf(static_cast<pid_t>(copy_.processId())); }
    void signal(int number) { ::kill(static_cast<pid_t>(copy_.processId()), number); }
    bool ended() { return copy_.waitForFinished(3000); }

private:
    QProcess copy_;
};

TEST_F(EveryOutput, AfterACrashWhileRingingTheNextStartPutsTheLevelsBack)
{
    {
        RingingCopy crashing;
        ASSERT_TRUE(crashing.ringing());
        ASSERT_TRUE(waitUntil(everyOutputHeard, 3000));
        crashing.signal(SIGKILL);
        ASSERT_TRUE(crashing.ended());
    }
    ASSERT_TRUE(QFile::exists(recordPath())) << "the user's levels died with the program";
    EXPECT_TRUE(everyOutputHeard());

    // The next start, as the program starts: nothing rings.
    const auto session = std::make_shared<PulseSession>();
    PulseLevels levels(session, troubles_, LevelRecordFile::inRuntimeDirectory());
    EXPECT_TRUE(waitUntil([this] { return deskAsSet(); }, 3000))
        << "speaker " << sinkLevel(kSpeaker) << ", monitor " << sinkLevel(kMonitor);
    EXPECT_TRUE(waitUntil([] { return !QFile::exists(recordPath()); }, 1000));
}

TEST_F(EveryOutput, TwoCopiesRingingAtOncePutBackTheUsersLevel)
{
    RingingCopy first;
    ASSERT_TRUE(first.ringing());
    ASSERT_TRUE(waitUntil(everyOutputHeard, 3000));
    RingingCopy second;
    ASSERT_TRUE(second.ringing());
    const auto firstRinger = first.ringer();
    const auto secondRinger = second.ringer();
    ASSERT_TRUE(firstRinger && secondRinger);
    ASSERT_TRUE(waitUntil([&] { return raisedOutputsHeldBy({*firstRinger, *secondRinger}); }, 5000))
        << "the second copy did not join the record of the user's levels";

    first.signal(SIGTERM);
    ASSERT_TRUE(first.ended());
    EXPECT_TRUE(raisedOutputsHeldBy({*secondRinger})) << "the first copy's end did not leave the outputs to the second";
    EXPECT_TRUE(everyOutputHeard()) << "the first copy's end silenced the second copy's alarm";
    ASSERT_TRUE(second.ringing());
    EXPECT_TRUE(everyOutputHeard()) << "the second copy's alarm was silenced after the first ended";

    second.signal(SIGTERM);
    ASSERT_TRUE(second.ended());
    EXPECT_TRUE(waitUntil([this] { return deskAsSet(); }, 3000))
        << "speaker " << sinkLevel(kSpeaker) << ", monitor " << sinkLevel(kMonitor);
    EXPECT_FALSE(QFile::exists(recordPath()));
}

// The server killed mid-ring and started again, its outputs saved muted as
// the alarm found them: the raise is taken again, and the beeps are heard.
TEST_F(EveryOutput, AServerRestartedMidRingIsRaisedAndHeardAgain)
{
    const auto session = std::make_shared<PulseSession>();
    PulseLevels levels(session, troubles_, LevelRecordFile::inRuntimeDirectory());
    PulseBeeps beeps(session, {});
    std::uint64_t number = 0;
    const auto ringFor = [&](int seconds) {
        for (int second = 0; second < seconds; ++second) {
            levels.setMustBeHeard(true);
            beeps.play(beepNumber(++number, sound_));
            QThread::msleep(1000);
        }
    };
    ringFor(2);
    ASSERT_TRUE(everyOutputHeard());

    server->stop();
    ASSERT_EQ(server->start(), QString());
    QElapsedTimer sinceBack;
    sinceBack.start();
    SetUpTestSuite();
    ASSERT_TRUE(setSink(kSpeaker, kSpeakerAsSet));
    ASSERT_TRUE(setSink(kMonitor, kMonitorAsSet));

    bool heardAgain = false;
    while (!heardAgain && sinceBack.elapsed() < 4000) {
        levels.setMustBeHeard(true);
        beeps.play(beepNumber(++number, sound_));
        QThread::msleep(250);
        const auto inputs =
            server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        heardAgain = everyOutputHeard() && inputs && inputs->count(QLatin1Char('\n')) >= 3;
        QThread::msleep(750);
    }
    EXPECT_TRUE(heardAgain) << "not heard within 4 s of the new server answering";
    levels.setMustBeHeard(false);
    EXPECT_TRUE(waitUntil([this] { return deskAsSet(); }, 3000));
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    return mezamerun::sound::test::runOnPrivateServer(argc, argv, mezamerun::sound::test::Listening::No);
}
