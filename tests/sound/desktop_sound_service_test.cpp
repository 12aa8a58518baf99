#include "captured_report.h"
#include "damaged_sounds.h"
#include "event_loop.h"
#include "sound/desktop_sound_service.h"
#include "sound/pulse_player.h"
#include "sound/sound_name.h"
#include "sound/sound_source.h"
#include "tone_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mezamerun::sound {
namespace {

using test::CapturedReport;
using test::CountingBell;
using test::runEventLoopUntil;
using test::writeToneWav;

constexpr std::size_t kNoLimit = PulsePlayer::kMaxSampleBytes;
const QString kBuiltInBeep = QStringLiteral(":/sounds/Beep1.wav");

std::filesystem::path pathOf(const QString& directory, const char* fileName)
{
    return std::filesystem::path(directory.toStdString()) / fileName;
}

void writeBeep(const QString& directory, const char* fileName = "Beep1.wav")
{
    ASSERT_TRUE(writeToneWav(pathOf(directory, fileName), {{2000, 0.2}, {0, 0.25}}));
}

TEST(SoundName, AcceptsLettersDigitsUnderscoreAndHyphen)
{
    EXPECT_TRUE(isBareSoundName("Beep1"));
    EXPECT_TRUE(isBareSoundName("wake_up-2"));
}

TEST(SoundName, RefusesAnythingThatCouldBeAPath)
{
    for (const char* name : {"", "..", "../Beep1", "sub/Beep1", "sub\\Beep1", "/tmp/Beep1", "C:Beep1", "Beep1.wav",
                             "Beep 1", "Beep1\n"})
        EXPECT_FALSE(isBareSoundName(name)) << '"' << name << '"';
}

TEST(SoundSearch, LooksBesideTheExecutableFirstThenInTheDataDirectory)
{
    const QStringList directories = DesktopSoundService::defaultSearchDirectories();
    ASSERT_EQ(directories.size(), 2);
    EXPECT_EQ(directories[0], QCoreApplication::applicationDirPath());
    EXPECT_TRUE(directories[1].endsWith(QStringLiteral("/mezamerun"))) << directories[1].toStdString();
}

TEST(SoundSearch, TheFirstDirectoryHoldingTheSoundWins)
{
    QTemporaryDir first;
    QTemporaryDir second;
    writeBeep(second.path());
    EXPECT_EQ(findSoundFile("Beep1", {first.path(), second.path()}),
              QDir(second.path()).filePath(QStringLiteral("Beep1.wav")));
    EXPECT_EQ(resolveSound("Beep1", {first.path(), second.path()}, kNoLimit).source,
              QDir(second.path()).filePath(QStringLiteral("Beep1.wav")));
    writeBeep(first.path());
    EXPECT_EQ(findSoundFile("Beep1", {first.path(), second.path()}),
              QDir(first.path()).filePath(QStringLiteral("Beep1.wav")));
    EXPECT_EQ(resolveSound("Beep1", {first.path(), second.path()}, kNoLimit).source,
              QDir(first.path()).filePath(QStringLiteral("Beep1.wav")));
}

TEST(SoundSearch, WithNoFileTheBuiltInBeepPlaysAndNothingIsReported)
{
    QTemporaryDir empty;
    const ResolvedSound resolved = resolveSound("Beep1", {empty.path()}, kNoLimit);
    ASSERT_TRUE(resolved.sound);
    EXPECT_EQ(resolved.source, kBuiltInBeep);
    EXPECT_EQ(resolved.sound->sampleRate, 44100u);
    EXPECT_EQ(resolved.sound->channels, 1u);
    EXPECT_EQ(resolved.sound->samples.size(), 66150u) << "0.75 s of 16-bit mono";
    EXPECT_TRUE(resolved.problems.empty());
}

TEST(SoundSearch, AFileThatDoesNotPlayIsReportedAndTheBuiltInBeepPlaysInstead)
{
    for (const test::DamagedSound& damaged : test::damagedSounds()) {
        SCOPED_TRACE(damaged.name);
        if (!damaged.bytes)
            continue;
        QTemporaryDir directory;
        ASSERT_TRUE(test::writeBytes(pathOf(directory.path(), "Beep1.wav"), *damaged.bytes));
        const ResolvedSound resolved = resolveSound("Beep1", {directory.path()}, kNoLimit);
        ASSERT_TRUE(resolved.sound);
        EXPECT_EQ(resolved.source, kBuiltInBeep);
        const std::string path = QDir(directory.path()).filePath(QStringLiteral("Beep1.wav")).toStdString();
        EXPECT_EQ(resolved.problems, std::vector<std::string>{path + " cannot be played (" + damaged.reason +
                                                              "); playing the built-in beep instead"});
    }
}

TEST(SoundSearch, ADamagedFileGivesWayToTheNextDirectorysFile)
{
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(test::writeBytes(pathOf(first.path(), "Beep1.wav"), {}));
    writeBeep(second.path());
    const ResolvedSound resolved = resolveSound("Beep1", {first.path(), second.path()}, kNoLimit);
    const QString secondFile = QDir(second.path()).filePath(QStringLiteral("Beep1.wav"));
    EXPECT_EQ(resolved.source, secondFile);
    ASSERT_EQ(resolved.problems.size(), 1u);
    EXPECT_EQ(resolved.problems[0], QDir(first.path()).filePath(QStringLiteral("Beep1.wav")).toStdString() +
                                        " cannot be played (empty file); playing " + secondFile.toStdString() +
                                        " instead");
}

TEST(SoundSearch, ASoundTooLongForTheServersCacheIsPassedOver)
{
    QTemporaryDir directory;
    writeBeep(directory.path());
    const ResolvedSound resolved = resolveSound("Beep1", {directory.path()}, 1000);
    // The built-in beep is longer than 1000 bytes too.
    EXPECT_FALSE(resolved.sound);
    ASSERT_EQ(resolved.problems.size(), 2u);
    EXPECT_EQ(resolved.problems[0], QDir(directory.path()).filePath(QStringLiteral("Beep1.wav")).toStdString() +
                                        " cannot be played (too long for the sound server's sample cache: 39690 "
                                        "bytes of sound, at most 1000); ringing the desktop bell instead");
}

TEST(SampleCacheName, KeysOnTheSoundsContent)
{
    const WaveSound sound{SampleEncoding::Signed16, 44100, 1, {1, 2, 3, 4}};
    WaveSound otherSamples = sound;
    otherSamples.samples[3] = 5;
    WaveSound otherRate = sound;
    otherRate.sampleRate = 48000;

    const std::string name = sampleCacheName("Beep1", sound);
    EXPECT_EQ(name.rfind("mezamerun-Beep1-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("mezamerun-Beep1-").size() + 16) << name;
    EXPECT_EQ(sampleCacheName("Beep1", WaveSound(sound)), name);
    EXPECT_NE(sampleCacheName("Beep1", otherSamples), name);
    EXPECT_NE(sampleCacheName("Beep1", otherRate), name);
    EXPECT_NE(sampleCacheName("Beep2", sound), name);
}

TEST(DesktopSoundService, ANameWithAPathIsNeverTurnedIntoAFile)
{
    QTemporaryDir top;
    ASSERT_TRUE(QDir(top.path()).mkdir(QStringLiteral("sounds")));
    const QString sounds = top.path() + QStringLiteral("/sounds");
    writeBeep(top.path(), "Outside.wav");
    CountingBell counter;
    CapturedReport report;
    DesktopSoundService service({sounds}, counter.bell(), report.sink());

    const std::string absolute = top.path().toStdString() + "/Outside";
    for (const std::string& name : {std::string("../Outside"), std::string("sub/../../Outside"), absolute}) {
        EXPECT_TRUE(findSoundFile(name, {sounds}).isEmpty()) << name;
        EXPECT_FALSE(resolveSound(name, {sounds}, kNoLimit).sound) << name;
        service.playAsync(name);
    }
    test::runEventLoopFor(50);
    EXPECT_EQ(counter.rings, 0) << "a refused name plays nothing, not even the bell";
    EXPECT_TRUE(report.lines().empty());
}

// A service with a good beep in its one directory, no sound server to
// reach and no other route, and a bell and a report that count what reaches
// them.
class ServiceWithABeep : public ::testing::Test {
protected:
    void SetUp() override { writeBeep(directory.path()); }

    QTemporaryDir directory;
    CountingBell counter;
    CapturedReport report;
    DesktopSoundService service{
        {directory.path()}, counter.bell(), report.sink(), nullptr, {DesktopSoundService::soundServerRoute()}};
};

TEST_F(ServiceWithABeep, WithoutASoundServerTheBellRingsAtEveryPlayAndTheReasonIsReportedOnce)
{
    for (int play = 1; play <= 3; ++play) {
        service.playAsync("Beep1");
        EXPECT_TRUE(runEventLoopUntil([&] { return counter.rings == play; })) << "play " << play;
    }
    EXPECT_EQ(report.lines(), std::vector<std::string>{
                                  "no sound server can be reached (Connection refused); ringing the desktop bell instead"});
    EXPECT_EQ(service.openUploads(), 0u);
}

// The sound thread names itself, never the program's own thread: ps, top and
// pgrep must keep finding the program by its name.
TEST_F(ServiceWithABeep, PlayingLeavesTheProgramItsName)
{
    const auto nameOfThisThread = [] {
        QFile comm(QStringLiteral("/proc/thread-self/comm"));
        return comm.open(QIODevice::ReadOnly) ? comm.readAll() : QByteArray("(unreadable)");
    };
    const QByteArray before = nameOfThisThread();
    service.playAsync("Beep1");
    EXPECT_TRUE(runEventLoopUntil([&] { return counter.rings == 1; }));
    EXPECT_EQ(nameOfThisThread(), before);
}

TEST(DesktopSoundService, ASoundWithNoFileAtAllRingsTheBellUntilOneIsPutInPlace)
{
    QTemporaryDir empty;
    CountingBell counter;
    CapturedReport report;
    DesktopSoundService service({empty.path()}, counter.bell(), report.sink(), nullptr,
                                {DesktopSoundService::soundServerRoute()});
    service.playAsync("Other");
    service.playAsync("Other");
    EXPECT_EQ(counter.rings, 2);
    const std::string noFile =
        "no sound file Other.wav in " + empty.path().toStdString() + "; ringing the desktop bell instead";
    EXPECT_EQ(report.lines(), std::vector<std::string>{noFile});

    // Found now, it is played; the bell then rings for want of a server.
    writeBeep(empty.path(), "Other.wav");
    service.playAsync("Other");
    ASSERT_TRUE(runEventLoopUntil([&] { return report.lines().size() == 2; }));
    EXPECT_EQ(report.lines()[1], "no sound server can be reached (Connection refused); ringing the desktop bell instead");
}

TEST_F(ServiceWithABeep, ASoundIsReadOnceAndKept)
{
    service.playAsync("Beep1");
    ASSERT_TRUE(runEventLoopUntil([&] { return counter.rings == 1; }));
    ASSERT_EQ(report.lines().size(), 1u) << "only the missing server";

    // Damaged while the program runs, the file is not read again: the sound
    // checked at the start is the one the alarm plays.
    ASSERT_TRUE(test::writeBytes(pathOf(directory.path(), "Beep1.wav"), {}));
    service.playAsync("Beep1");
    ASSERT_TRUE(runEventLoopUntil([&] { return counter.rings == 2; }));
    EXPECT_EQ(report.lines().size(), 1u);
}


// A route that does what the test says, and remembers each beep it was offered.
class ScriptedRoute : public SoundRoute {
public:
    explicit ScriptedRoute(Failed failed) : failed_(std::move(failed)) {}
    std::optional<std::string> play(const Beep& beep) override
    {
        offered.push_back(beep.number);
        return refusal;
    }
    // What the route's own thread would do on finding out it cannot play.
    void fail(std::uint64_t beepNumber, const std::string& reason) { failed_(beepNumber, reason); }

    std::optional<std::string> refusal;
    std::vector<std::uint64_t> offered;

private:
    Failed failed_;
};

// Two scripted routes, a bell, a report, a notice and a clock, all in the
// test's hands.
class ChainOfRoutes : public ::testing::Test {
protected:
    void SetUp() override { writeBeep(directory.path()); }

    DesktopSoundService::RouteEntry entry(const char* name, ScriptedRoute*& made)
    {
        return {name, [&made](SoundRoute::Failed failed) -> std::unique_ptr<SoundRoute> {
                    auto route = std::make_unique<ScriptedRoute>(std::move(failed));
                    made = route.get();
                    return route;
                }};
    }

    QTemporaryDir directory;
    CountingBell counter;
    CapturedReport report;
    test::RecordingNotice notice;
    std::chrono::steady_clock::time_point now{std::chrono::hours(100)};
    ScriptedRoute* first = nullptr;
    ScriptedRoute* second = nullptr;
    DesktopSoundService service{{directory.path()},
                                counter.bell(),
                                report.sink(),
                                &notice,
                                {entry("the first route", first), entry("the second route", second)},
                                [this] { return now; }};
};

TEST_F(ChainOfRoutes, ABeepTurnedDownGoesToTheNextRouteAtOnceAndTheReasonIsReportedOnce)
{
    first->refusal = "the first route is silent";
    for (int play = 0; play < 3; ++play)
        service.playAsync("Beep1");
    EXPECT_EQ(first->offered, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(second->offered, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(report.lines(),
              std::vector<std::string>{"the first route is silent; playing through the second route instead"});
    EXPECT_EQ(counter.rings, 0);
    EXPECT_TRUE(notice.told.empty());
}

TEST_F(ChainOfRoutes, ARouteThatFailsLaterHandsTheBeepOnOnlyWhileItCanStillStartOnTime)
{
    struct Case {
        int failsAfterMs;
        bool handedOn;
    };
    const int latest = static_cast<int>(kLatestStart.count());
    for (const Case c : {Case{0, true}, Case{latest, true}, Case{latest + 1, false}, Case{2000, false}}) {
        SCOPED_TRACE(c.failsAfterMs);
        second->offered.clear();
        service.playAsync("Beep1");
        const std::uint64_t beep = first->offered.back();
        now += std::chrono::milliseconds(c.failsAfterMs);
        first->fail(beep, "the first route broke");
        EXPECT_EQ(second->offered, c.handedOn ? std::vector<std::uint64_t>{beep} : std::vector<std::uint64_t>{});
        now += std::chrono::seconds(1);
    }
    EXPECT_EQ(report.lines(),
              std::vector<std::string>{"the first route broke; playing through the second route instead"});
}

TEST_F(ChainOfRoutes, OnlyTheNewestBeepIsHandedOn)
{
    service.playAsync("Beep1");
    service.playAsync("Beep1");
    first->fail(1, "the first route broke");
    EXPECT_TRUE(second->offered.empty());
    first->fail(2, "the first route broke");
    EXPECT_EQ(second->offered, std::vector<std::uint64_t>{2});
}

TEST_F(ChainOfRoutes, WithNoRouteLeftTheBellRingsAndTheUserIsToldOnceUntilABeepIsHeardAgain)
{
    first->refusal = "no server";
    second->refusal = "no card";
    for (int play = 1; play <= 3; ++play) {
        service.playAsync("Beep1");
        EXPECT_EQ(counter.rings, play);
    }
    ASSERT_EQ(notice.told.size(), 1u);
    EXPECT_EQ(notice.told[0].first, core::Trouble::NoSound);
    EXPECT_EQ(notice.told[0].second, "the first route: no server\nthe second route: no card");
    EXPECT_EQ(report.lines(), (std::vector<std::string>{"no server; playing through the second route instead",
                                                        "no card; ringing the desktop bell instead"}));

    // Heard again, then lost again: that is news.
    second->refusal.reset();
    service.playAsync("Beep1");
    service.playAsync("Beep1");
    EXPECT_EQ(notice.told.size(), 1u);
    second->refusal = "no card";
    service.playAsync("Beep1");
    EXPECT_EQ(notice.told.size(), 2u);
    EXPECT_EQ(counter.rings, 4);
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Whatever the machine runs, these tests have no sound server: the
    // address names a socket that cannot exist.
    qputenv("PULSE_SERVER", "unix:/nonexistent/mezamerun-no-sound-server");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
