#include "captured_report.h"
#include "event_loop.h"
#include "on_private_server.h"
#include "private_sound_server.h"
#include "sound/pulse_output_level.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace mezamerun::sound {
namespace {

using test::runEventLoopUntil;
using test::server;

const QString kSink = QStringLiteral("@DEFAULT_SINK@");
constexpr std::uint32_t kNormal = core::kNormalVolume;
constexpr std::uint32_t kHalf = kNormal / 2;
constexpr std::uint32_t kFivePercent = 3277;
constexpr std::uint32_t kEightyPercent = 52429;

// The sink as pactl shows it: its mute and each channel's volume.
struct SinkLevel {
    bool muted = false;
    std::vector<std::uint32_t> channels;

    bool operator==(const SinkLevel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SinkLevel& level)
{
    out << (level.muted ? "muted" : "unmuted");
    for (const std::uint32_t channel : level.channels)
        out << " " << channel;
    return out;
}

std::optional<SinkLevel> sinkLevel()
{
    const auto mute = server->pactl({QStringLiteral("get-sink-mute"), kSink});
    const auto volume = server->pactl({QStringLiteral("get-sink-volume"), kSink});
    if (!mute || !volume)
        return std::nullopt;
    SinkLevel level{mute->contains(QStringLiteral("yes")), {}};
    // "Volume: front-left: 3277 /   5% / -78.06 dB,   front-right: ..."
    static const QRegularExpression channel(QStringLiteral(R"(:\s*(\d+)\s*/)"));
    for (auto match = channel.globalMatch(volume->section(QLatin1Char('\n'), 0, 0)); match.hasNext();)
        level.channels.push_back(match.next().captured(1).toUInt());
    return level;
}

void setSink(bool muted, const std::vector<std::uint32_t>& channels)
{
    const QString mute = muted ? QStringLiteral("1") : QStringLiteral("0");
    ASSERT_TRUE(server->pactl({QStringLiteral("set-sink-mute"), kSink, mute}));
    QStringList arguments{QStringLiteral("set-sink-volume"), kSink};
    for (const std::uint32_t channel : channels)
        arguments << QString::number(channel);
    ASSERT_TRUE(server->pactl(arguments));
}

// Waits for the sink to show the level, and says whether it did.
bool sinkReaches(const SinkLevel& level)
{
    return runEventLoopUntil([&] { return sinkLevel() == level; });
}


// Each case starts from the null sink as the server made it: two channels,
// unmuted, at normal volume.
class OutputLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << "no private sound server: " << server->problem().toStdString();
        setSink(false, {kNormal, kNormal});
        ASSERT_EQ(sinkLevel(), (SinkLevel{false, {kNormal, kNormal}}));
    }

    bool settles(const PulseOutputLevel& level)
    {
        return runEventLoopUntil([&] { return !level.busy(); });
    }

    test::CapturedReport reports;
};

TEST_F(OutputLevel, AMutedSinkIsUnmutedForTheRingAndMutedAgainAfter)
{
    setSink(true, {kNormal, kNormal});
    PulseOutputLevel level(reports.sink());
    EXPECT_FALSE(level.threadRunning()) << "nothing runs before the ring";

    level.setMustBeHeard(true);
    EXPECT_TRUE(sinkReaches({false, {kNormal, kNormal}}));
    level.setMustBeHeard(true); // every event tells it again: no change
    EXPECT_TRUE(settles(level));
    EXPECT_TRUE(level.connected()) << "the level is kept for the end of the ring";

    level.setMustBeHeard(false);
    EXPECT_TRUE(sinkReaches({true, {kNormal, kNormal}}));
    EXPECT_TRUE(runEventLoopUntil([&] { return !level.connected(); })) << "the connection outlived the ring";
    level.setMustBeHeard(false);
    EXPECT_FALSE(level.threadRunning()) << "the sound thread outlived the ring";
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
}

TEST_F(OutputLevel, AQuietSinkRingsAtHalfVolumeAndGoesBackExactly)
{
    struct Case {
        const char* name;
        SinkLevel before;
        SinkLevel ringing;
    };
    const Case cases[] = {
        {"at 5 %", {false, {kFivePercent, kFivePercent}}, {false, {kHalf, kHalf}}},
        {"silent and muted", {true, {0, 0}}, {false, {kHalf, kHalf}}},
        // The balance stays: the louder channel goes to half, the other with it.
        {"at 5 %, leaning left", {false, {kFivePercent, 1638}}, {false, {kHalf, 16379}}},
        {"at 80 %: left alone", {false, {kEightyPercent, kEightyPercent}}, {false, {kEightyPercent, kEightyPercent}}},
        {"muted at 80 %: only unmuted", {true, {kEightyPercent, kEightyPercent}},
         {false, {kEightyPercent, kEightyPercent}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSink(c.before.muted, c.before.channels);
        PulseOutputLevel level(reports.sink());
        level.setMustBeHeard(true);
        EXPECT_TRUE(settles(level));
        EXPECT_EQ(sinkLevel(), c.ringing);
        EXPECT_EQ(level.connected(), c.ringing != c.before) << "a connection is kept only for a level to put back";

        level.setMustBeHeard(false);
        EXPECT_TRUE(settles(level));
        EXPECT_EQ(sinkLevel(), c.before);
        EXPECT_FALSE(level.connected());
    }
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
}

// The user's change during the ring wins, property by property.
TEST_F(OutputLevel, WhatTheUserChangedDuringTheRingIsLeft)
{
    struct Case {
        const char* name;
        SinkLevel before;
        SinkLevel userSets;
        SinkLevel after;
    };
    const Case cases[] = {
        {"volume turned: kept, and the mute goes back", {true, {kFivePercent, kFivePercent}},
         {false, {kEightyPercent, kEightyPercent}}, {true, {kEightyPercent, kEightyPercent}}},
        {"muted by the user: left, and the volume goes back", {false, {kFivePercent, kFivePercent}},
         {true, {kHalf, kHalf}}, {true, {kFivePercent, kFivePercent}}},
        {"muted and turned: both left", {true, {kFivePercent, kFivePercent}}, {true, {kEightyPercent, kEightyPercent}},
         {true, {kEightyPercent, kEightyPercent}}},
        {"balance moved: the volume before, in the user's balance", {false, {kFivePercent, kFivePercent}},
         {false, {kHalf, 16384}}, {false, {kFivePercent, 1638}}},
        {"nothing touched: both go back", {true, {kFivePercent, kFivePercent}}, {false, {kHalf, kHalf}},
         {true, {kFivePercent, kFivePercent}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSink(c.before.muted, c.before.channels);
        PulseOutputLevel level(reports.sink());
        level.setMustBeHeard(true);
        EXPECT_TRUE(settles(level));
        setSink(c.userSets.muted, c.userSets.channels);

        level.setMustBeHeard(false);
        EXPECT_TRUE(settles(level));
        EXPECT_EQ(sinkLevel(), c.after);
    }
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
}

TEST_F(OutputLevel, TheEndOfTheProgramWhileRingingPutsTheLevelBack)
{
    setSink(true, {kFivePercent, kFivePercent});
    {
        PulseOutputLevel level(reports.sink());
        level.setMustBeHeard(true);
        ASSERT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
    }
    // Put back before the destructor returned: no waiting here.
    EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
}

TEST_F(OutputLevel, AnAlarmEndedAsItTriggersLeavesTheLevelAsItWas)
{
    setSink(true, {kFivePercent, kFivePercent});
    PulseOutputLevel level(reports.sink());
    for (int i = 0; i < 3; ++i) {
        level.setMustBeHeard(true);
        level.setMustBeHeard(false);
        EXPECT_TRUE(settles(level));
        EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));
        // Let the raise begin before the end comes.
        level.setMustBeHeard(true);
        EXPECT_TRUE(runEventLoopUntil([&] { return level.connected(); }));
        level.setMustBeHeard(false);
        EXPECT_TRUE(settles(level));
        EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));
    }
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
}

TEST_F(OutputLevel, NoSoundServerIsReportedOnceAndLeavesNothingRunning)
{
    const QByteArray realServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QDir::tempPath().toLocal8Bit() + "/mezamerun-no-such-server");
    PulseOutputLevel level(reports.sink());
    for (int ring = 0; ring < 2; ++ring) {
        level.setMustBeHeard(true);
        EXPECT_TRUE(settles(level));
        EXPECT_FALSE(level.connected());
        level.setMustBeHeard(false);
        EXPECT_TRUE(settles(level));
        level.setMustBeHeard(false);
        EXPECT_FALSE(level.threadRunning());
    }
    qputenv("PULSE_SERVER", realServer);
    EXPECT_EQ(reports.lines(), std::vector<std::string>{"the output's mute and volume cannot be read for the alarm "
                                                        "(no sound server can be reached: Connection refused)"});
}

// The descriptors this process has open: connections, pipes, files.
std::size_t openDescriptors()
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    return static_cast<std::size_t>(descriptors.entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// The server's process stopped, as a hung server is; let go again at the end
// of the scope, whatever the test found, so the fixture can stop it.
class HungServer {
public:
    HungServer() { stopped_ = ::kill(static_cast<pid_t>(server->processId()), SIGSTOP) == 0; }
    ~HungServer() { resume(); }
    HungServer(const HungServer&) = delete;
    HungServer& operator=(const HungServer&) = delete;

    bool stopped() const { return stopped_; }
    void resume()
    {
        if (stopped_)
            ::kill(static_cast<pid_t>(server->processId()), SIGCONT);
        stopped_ = false;
    }

private:
    bool stopped_ = false;
};

// How long a call kept the caller, in milliseconds.
template <typename Call>
qint64 millisecondsTaken(Call call)
{
    QElapsedTimer timer;
    timer.start();
    call();
    return timer.elapsed();
}

TEST_F(OutputLevel, AHungServerNeverHoldsTheCallerAndIsReportedOnce)
{
    setSink(true, {kFivePercent, kFivePercent});
    PulseOutputLevel level(reports.sink());
    const std::size_t descriptorsBefore = openDescriptors();
    {
        HungServer hung;
        ASSERT_TRUE(hung.stopped());
        EXPECT_LT(millisecondsTaken([&] { level.setMustBeHeard(true); }), 100);
        EXPECT_TRUE(runEventLoopUntil([&] { return !reports.lines().empty(); }, 2500));
        EXPECT_EQ(reports.lines(),
                  std::vector<std::string>{"the output's mute and volume cannot be read for the alarm "
                                           "(the sound server did not answer within 1.5 s)"});

        // Rung and ended again and again over two deadlines: one attempt at
        // a time, each given up with its connection. The sound thread holds
        // two descriptors, an attempt its connection.
        for (int i = 0; i < 12; ++i) {
            EXPECT_LT(millisecondsTaken([&] { level.setMustBeHeard(i % 2 == 0); }), 100);
            test::runEventLoopFor(250);
            EXPECT_LE(openDescriptors(), descriptorsBefore + 3) << "connections pile up";
        }
        EXPECT_TRUE(settles(level));
        EXPECT_FALSE(level.connected());
        EXPECT_EQ(reports.lines().size(), 1u) << "each failure is reported once";
    }
    // Once the server answers again, nothing given up is replayed on it.
    ASSERT_TRUE(server->pactl({QStringLiteral("info")}));
    EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));
    EXPECT_LE(openDescriptors(), descriptorsBefore + 2);

    // And the next ring works as ever.
    level.setMustBeHeard(true);
    EXPECT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
    level.setMustBeHeard(false);
    EXPECT_TRUE(sinkReaches({true, {kFivePercent, kFivePercent}}));
}

TEST_F(OutputLevel, AServerHungAtTheEndOfTheRingIsGivenUpOnAndTheEndOfTheProgramWaitsLittle)
{
    setSink(true, {kFivePercent, kFivePercent});
    {
        PulseOutputLevel level(reports.sink());
        level.setMustBeHeard(true);
        ASSERT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
        ASSERT_TRUE(settles(level));
        HungServer hung;
        ASSERT_TRUE(hung.stopped());
        EXPECT_LT(millisecondsTaken([&] { level.setMustBeHeard(false); }), 100);
        EXPECT_TRUE(runEventLoopUntil([&] { return !reports.lines().empty(); }, 2500));
        EXPECT_EQ(reports.lines(),
                  std::vector<std::string>{"the output's mute and volume cannot be put back after the alarm "
                                           "(the sound server did not answer within 1.5 s)"});
        EXPECT_TRUE(settles(level));
        EXPECT_FALSE(level.connected());
        hung.resume();
        // The restore was given up: the late answer to its read is dropped.
        ASSERT_TRUE(server->pactl({QStringLiteral("info")}));
        EXPECT_EQ(sinkLevel(), (SinkLevel{false, {kHalf, kHalf}}));
    }

    // The program ending while a hung server holds the restore waits about a second, not more.
    setSink(true, {kFivePercent, kFivePercent});
    std::optional<PulseOutputLevel> level(std::in_place, reports.sink());
    level->setMustBeHeard(true);
    ASSERT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
    ASSERT_TRUE(settles(*level));
    HungServer hung;
    ASSERT_TRUE(hung.stopped());
    const qint64 ending = millisecondsTaken([&] { level.reset(); });
    EXPECT_GE(ending, 900);
    EXPECT_LT(ending, 1500);
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    return mezamerun::sound::test::runOnPrivateServer(argc, argv, mezamerun::sound::test::Listening::No);
}
