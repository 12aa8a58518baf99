#include "captured_report.h"
#include "cutting_proxy.h"
#include "event_loop.h"
#include "on_private_server.h"
#include "private_sound_server.h"
#include "sink_level.h"
#include "core/trouble_channel.h"
#include "sound/level_record_file.h"
#include "sound/pulse_levels.h"
#include "sound/pulse_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace mezamerun::sound {
namespace {

using test::runEventLoopUntil;
using test::server;

const QString kSink = QStringLiteral("@DEFAULT_SINK@");
constexpr std::uint32_t kNormal = core::kNormalVolume;
constexpr std::uint32_t kHalf = kNormal / 2;
constexpr std::uint32_t kFivePercent = 3277;
constexpr std::uint32_t kEightyPercent = 52429;

using test::SinkLevel;
using test::sinkLevel;

void setSink(bool muted, const std::vector<std::uint32_t>& channels)
{
    ASSERT_TRUE(test::setSinkLevel(kSink, {muted, channels}));
}

// Waits for the sink to show the level, and says whether it did.
bool sinkReaches(const SinkLevel& level)
{
    return runEventLoopUntil([&] { return sinkLevel() == level; });
}


// The program's output levels over a session of their own, as it makes them.
struct Levels {
    explicit Levels(core::TroubleChannel& troubles)
        : session(std::make_shared<PulseSession>()), level(session, troubles, LevelRecordFile::inRuntimeDirectory())
    {
    }
    std::shared_ptr<PulseSession> session;
    PulseLevels level;
};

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

    // The put-back done, and a second more for anything left to happen.
    bool settles(const PulseLevels& level)
    {
        return runEventLoopUntil([&] { return !level.puttingBack(); });
    }

    test::CapturedReport reports;
    core::TroubleChannel troubles{reports.sink()};
};

TEST_F(OutputLevel, AMutedSinkIsUnmutedForTheRingAndMutedAgainAfter)
{
    setSink(true, {kNormal, kNormal});
    Levels levels(troubles);
    EXPECT_EQ(levels.session->mainloop(), nullptr) << "nothing runs before the ring";
    PulseLevels& level = levels.level;

    level.setMustBeHeard(true);
    EXPECT_TRUE(sinkReaches({false, {kNormal, kNormal}}));
    level.setMustBeHeard(true); // every event tells it again: no change
    EXPECT_TRUE(sinkReaches({false, {kNormal, kNormal}}));

    level.setMustBeHeard(false);
    EXPECT_TRUE(sinkReaches({true, {kNormal, kNormal}}));
    EXPECT_TRUE(settles(level));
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
        Levels levels(troubles);
        levels.level.setMustBeHeard(true);
        EXPECT_TRUE(sinkReaches(c.ringing));

        levels.level.setMustBeHeard(false);
        EXPECT_TRUE(settles(levels.level));
        EXPECT_TRUE(sinkReaches(c.before));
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
        Levels levels(troubles);
        levels.level.setMustBeHeard(true);
        EXPECT_TRUE(sinkReaches({false, {std::max(c.before.channels[0], kHalf), std::max(c.before.channels[1], kHalf)}}));
        setSink(c.userSets.muted, c.userSets.channels);

        levels.level.setMustBeHeard(false);
        EXPECT_TRUE(settles(levels.level));
        EXPECT_TRUE(sinkReaches(c.after));
    }
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
}

TEST_F(OutputLevel, TheEndOfTheProgramWhileRingingPutsTheLevelBack)
{
    setSink(true, {kFivePercent, kFivePercent});
    {
        Levels levels(troubles);
        levels.level.setMustBeHeard(true);
        ASSERT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
    }
    // Put back before the destructor returned: no waiting here.
    EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
}

TEST_F(OutputLevel, AnAlarmEndedAsItTriggersLeavesTheLevelAsItWas)
{
    setSink(true, {kFivePercent, kFivePercent});
    Levels levels(troubles);
    PulseLevels& level = levels.level;
    for (int i = 0; i < 3; ++i) {
        level.setMustBeHeard(true);
        level.setMustBeHeard(false);
        EXPECT_TRUE(settles(level));
        EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));
        // Let the raise happen before the end comes.
        level.setMustBeHeard(true);
        EXPECT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
        level.setMustBeHeard(false);
        EXPECT_TRUE(settles(level));
        EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));
    }
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
}

TEST_F(OutputLevel, NoSoundServerIsSaidOnce)
{
    const QByteArray realServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QDir::tempPath().toLocal8Bit() + "/mezamerun-no-such-server");
    {
        Levels levels(troubles);
        for (int ring = 0; ring < 2; ++ring) {
            levels.level.setMustBeHeard(true);
            test::runEventLoopFor(1500);
            levels.level.setMustBeHeard(false);
            EXPECT_TRUE(settles(levels.level));
        }
    }
    qputenv("PULSE_SERVER", realServer);
    EXPECT_EQ(reports.lines(), std::vector<std::string>{"the outputs cannot be raised for the alarm: "
                                                        "no sound server can be reached (Connection refused)"});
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
    Levels levels(troubles);
    PulseLevels& level = levels.level;
    {
        HungServer hung;
        ASSERT_TRUE(hung.stopped());
        EXPECT_LT(millisecondsTaken([&] { level.setMustBeHeard(true); }), 100);
        EXPECT_TRUE(runEventLoopUntil([&] { return !reports.lines().empty(); }, 2500));
        EXPECT_EQ(reports.lines(), std::vector<std::string>{"the outputs cannot be raised for the alarm: "
                                                            "the sound server did not answer within 1500 ms"});
        const std::size_t descriptorsBefore = openDescriptors();

        // Rung and ended again and again over two deadlines: nothing piles
        // up, and nothing is said twice.
        for (int i = 0; i < 12; ++i) {
            EXPECT_LT(millisecondsTaken([&] { level.setMustBeHeard(i % 2 == 0); }), 100);
            test::runEventLoopFor(250);
            EXPECT_LE(openDescriptors(), descriptorsBefore + 1) << "connections pile up";
        }
        EXPECT_EQ(reports.lines().size(), 1u) << "each failure is said once";
    }
    // Once the server answers again, nothing given up is replayed on it.
    ASSERT_TRUE(server->pactl({QStringLiteral("info")}));
    test::runEventLoopFor(1500);
    EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));

    // And the next ring works as ever.
    level.setMustBeHeard(true);
    EXPECT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
    level.setMustBeHeard(false);
    EXPECT_TRUE(sinkReaches({true, {kFivePercent, kFivePercent}}));
}

// A put-back that the server cannot take is tried again until it is done;
// the end of the program waits for it only a moment, and what is not back
// by then is put back at the next start.
TEST_F(OutputLevel, APutBackAHungServerMissesIsDoneOnceItAnswers)
{
    setSink(true, {kFivePercent, kFivePercent});
    {
        Levels levels(troubles);
        levels.level.setMustBeHeard(true);
        ASSERT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
        HungServer hung;
        ASSERT_TRUE(hung.stopped());
        EXPECT_LT(millisecondsTaken([&] { levels.level.setMustBeHeard(false); }), 100);
        EXPECT_TRUE(runEventLoopUntil([&] { return !reports.lines().empty(); }, 2500));
        EXPECT_EQ(reports.lines(), std::vector<std::string>{"the outputs' levels cannot be put back after the alarm: "
                                                            "the sound server did not answer within 1500 ms"});
        test::runEventLoopFor(3000);
        EXPECT_TRUE(levels.level.puttingBack());
        hung.resume();
        EXPECT_TRUE(sinkReaches({true, {kFivePercent, kFivePercent}}));
        EXPECT_TRUE(settles(levels.level));
    }

    setSink(true, {kFivePercent, kFivePercent});
    std::optional<Levels> levels(std::in_place, troubles);
    levels->level.setMustBeHeard(true);
    ASSERT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
    {
        HungServer hung;
        ASSERT_TRUE(hung.stopped());
        const qint64 ending = millisecondsTaken([&] { levels.reset(); });
        // The end waits for the hung server as long as it may, and no longer.
        EXPECT_GE(ending, PulseLevels::kFinalPutBack.count() * 4 / 5);
        EXPECT_LT(ending, PulseLevels::kFinalPutBack.count() + 500);
    }
    EXPECT_EQ(sinkLevel(), (SinkLevel{false, {kHalf, kHalf}}));
    Levels nextStart(troubles);
    EXPECT_TRUE(sinkReaches({true, {kFivePercent, kFivePercent}}));
}

// The program's sound clients connecting through the proxy for a scope.
class ClientsThrough {
public:
    explicit ClientsThrough(const test::CuttingProxy& proxy)
    {
        qputenv("PULSE_SERVER", "unix:" + proxy.socket().toLocal8Bit());
        qputenv("PULSE_CLIENTCONFIG", proxy.clientConfig().toLocal8Bit());
    }
    ~ClientsThrough()
    {
        qputenv("PULSE_SERVER", server_);
        qunsetenv("PULSE_CLIENTCONFIG");
    }
    ClientsThrough(const ClientsThrough&) = delete;
    ClientsThrough& operator=(const ClientsThrough&) = delete;

private:
    const QByteArray server_ = qgetenv("PULSE_SERVER");
};

// The connection drops with the put-back's requests sent and unanswered
// (they never reach the server): once connected again, the program sends
// the put-back again, and nothing but the program sets the level here.
TEST_F(OutputLevel, APutBackLostWithItsConnectionIsSentAgain)
{
    test::CuttingProxy proxy(server->runtimeDirectory() + QStringLiteral("/proxy"), server->socket());
    ASSERT_EQ(proxy.problem(), QString());
    const ClientsThrough throughProxy(proxy);
    setSink(true, {kFivePercent, kFivePercent});
    Levels levels(troubles);
    levels.level.setMustBeHeard(true);
    ASSERT_TRUE(sinkReaches({false, {kHalf, kHalf}}));

    proxy.cutAtNextLevelChange();
    levels.level.setMustBeHeard(false);
    ASSERT_TRUE(runEventLoopUntil([&] { return proxy.cuts() == 1; }));
    EXPECT_TRUE(sinkReaches({true, {kFivePercent, kFivePercent}})) << "left at " << sinkLevel();
    EXPECT_TRUE(settles(levels.level));
    EXPECT_EQ(proxy.connections(), 2);
    EXPECT_EQ(reports.lines(), std::vector<std::string>{"the outputs' levels cannot be put back after the alarm: "
                                                        "the sound server went away (Connection terminated)"});
}

// The record of the user's levels in this test's runtime directory.
QString recordDirectory()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/mezamerun");
}

QString recordPath()
{
    return recordDirectory() + QStringLiteral("/levels");
}

// Another copy of the program in its turn on the record, for as long as the
// scope lasts: the lock copies take turns with, on the record's directory.
class RecordTurnHeld {
public:
    RecordTurnHeld()
    {
        QDir().mkpath(recordDirectory());
        fd_ = ::open(recordDirectory().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~RecordTurnHeld()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RecordTurnHeld(const RecordTurnHeld&) = delete;
    RecordTurnHeld& operator=(const RecordTurnHeld&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// Release while another copy keeps the record's turn far past the wait for
// it: the caller is not held up, the level goes back all the same, and once
// the turn is free the record no longer names this run.
TEST_F(OutputLevel, ARecordInAnotherCopysTurnHoldsNothingUpAndTheLevelStillGoesBack)
{
    setSink(true, {kFivePercent, kFivePercent});
    Levels levels(troubles);
    levels.level.setMustBeHeard(true);
    ASSERT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
    ASSERT_TRUE(runEventLoopUntil([] { return QFile::exists(recordPath()); }));
    {
        RecordTurnHeld turn;
        ASSERT_TRUE(turn.held());
        EXPECT_LT(millisecondsTaken([&] { levels.level.setMustBeHeard(false); }), 50);
        EXPECT_TRUE(sinkReaches({true, {kFivePercent, kFivePercent}}));
        test::runEventLoopFor(1000);
        EXPECT_TRUE(levels.level.puttingBack()) << "the record still names this run";
        EXPECT_EQ(sinkLevel(), (SinkLevel{true, {kFivePercent, kFivePercent}}));
    }
    EXPECT_TRUE(settles(levels.level));
    EXPECT_FALSE(QFile::exists(recordPath())) << "the record outlived the put-back";
    ASSERT_EQ(reports.lines().size(), 1u);
    EXPECT_EQ(reports.lines()[0], "the user's output levels cannot be written down: " +
                                      recordDirectory().toStdString() +
                                      " stayed locked by another copy of the program for 300 ms");
}

// A damaged record is left as it is and said once, however many times the
// outputs are read; the level still goes back, from what this run kept.
TEST_F(OutputLevel, ADamagedRecordIsSaidOnceAndTheLevelStillGoesBack)
{
    QDir().mkpath(recordDirectory());
    QFile damaged(recordPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a record\n");
    damaged.close();

    setSink(true, {kFivePercent, kFivePercent});
    {
        Levels levels(troubles);
        levels.level.setMustBeHeard(true);
        EXPECT_TRUE(sinkReaches({false, {kHalf, kHalf}}));
        test::runEventLoopFor(4000); // several reads of the outputs
        levels.level.setMustBeHeard(false);
        EXPECT_TRUE(sinkReaches({true, {kFivePercent, kFivePercent}}));
        EXPECT_TRUE(settles(levels.level));
    }
    EXPECT_EQ(reports.lines(), std::vector<std::string>{"the user's output levels cannot be written down: " +
                                                        recordPath().toStdString() +
                                                        " is damaged or of another version, left as it is"});
    QFile::remove(recordPath());
}

// A record grown by outputs the server no longer has (docks, headsets) is
// trimmed to a few KiB once the put-back runs, and what is there goes back.
TEST_F(OutputLevel, ARecordOfThousandsOfGoneOutputsIsTrimmed)
{
    setSink(true, {kFivePercent, kFivePercent});
    std::string record = "mezamerun levels 1\n";
    for (int i = 0; i < 5000; ++i)
        record += "output gone-" + std::to_string(i) + "\nbefore 1 3277 3277\nset 0 32768 32768\n";
    const auto defaultSink = server->pactl({QStringLiteral("get-default-sink")});
    ASSERT_TRUE(defaultSink);
    record += "output " + defaultSink->trimmed().toStdString() + "\nbefore 1 3277 3277\nset 0 32768 32768\nend\n";
    setSink(false, {kHalf, kHalf}); // as a run that died while ringing left it
    QDir().mkpath(recordDirectory());
    QFile file(recordPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(record.data(), static_cast<qint64>(record.size()));
    file.close();

    Levels levels(troubles);
    EXPECT_TRUE(sinkReaches({true, {kFivePercent, kFivePercent}}));
    EXPECT_TRUE(settles(levels.level));
    EXPECT_LT(QFileInfo(recordPath()).size(), 4096);
    EXPECT_EQ(reports.lines(), std::vector<std::string>{});
    QFile::remove(recordPath());
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    return mezamerun::sound::test::runOnPrivateServer(argc, argv, mezamerun::sound::test::Listening::No);
}
