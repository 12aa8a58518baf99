#include "captured_report.h"
#include "damaged_sounds.h"
#include "event_loop.h"
#include "sound/desktop_sound_service.h"
#include "sound/pulse_beeps.h"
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

using test::CapturedTroubles;
using test::CountingBell;
using test::runEventLoopUntil;
using test::writeToneWav;

constexpr std::size_t kNoLimit = PulseBeeps::kMaxSampleBytes;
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
    CapturedTroubles troubles;
    DesktopSoundService service({sounds}, counter.bell(), troubles.channel);

    const std::string absolute = top.path().toStdString() + "/Outside";
    for (const std::string& name : {std::string("../Outside"), std::string("sub/../../Outside"), absolute}) {
        EXPECT_TRUE(findSoundFile(name, {sounds}).isEmpty()) << name;
        EXPECT_FALSE(resolveSound(name, {sounds}, kNoLimit).sound) << name;
        service.playAsync(name);
    }
    test::runEventLoopFor(50);
    EXPECT_EQ(counter.rings, 0) << "a refused name plays nothing, not even the bell";
    EXPECT_TRUE(troubles.lines().empty());
}

// A service with a good beep in its one directory, no sound server to
// reach and no other route, and a bell and a trouble channel that keep what
// reaches them.
class ServiceWithABeep : public ::testing::Test {
protected:
    void SetUp() override { writeBeep(directory.path()); }

    QTemporaryDir directory;
    CountingBell counter;
    CapturedTroubles troubles;
    DesktopSoundService service{
        {directory.path()}, counter.bell(), troubles.channel, {DesktopSoundService::soundServerRoute()}};
};

TEST_F(ServiceWithABeep, WithoutASoundServerTheBellRingsAtEveryPlayAndTheReasonIsReportedOnce)
{
    for (int play = 1; play <= 3; ++play) {
        service.playAsync("Beep1");
        EXPECT_TRUE(runEventLoopUntil([&] { return counter.rings == play; })) << "play " << play;
    }
    EXPECT_EQ(troubles.lines(), (std::vector<std::string>{
                                  "no sound server can be reached (Connection refused); ringing the desktop bell instead",
                                  "the sound server: no sound server can be reached (Connection refused)"}));
    EXPECT_EQ(service.openUploads(), 0u);
    ASSERT_EQ(troubles.notice.count(), 1u);
    EXPECT_EQ(troubles.notice.told[0], core::Trouble::NoSound);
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
    CapturedTroubles troubles;
    DesktopSoundService service({empty.path()}, counter.bell(), troubles.channel,
                                {DesktopSoundService::soundServerRoute()});
    service.playAsync("Other");
    service.playAsync("Other");
    EXPECT_EQ(counter.rings, 2);
    const std::string noFile =
        "no sound file Other.wav in " + empty.path().toStdString() + "; ringing the desktop bell instead";
    EXPECT_EQ(troubles.lines(), std::vector<std::string>{noFile});

    // Found now, it is played; the bell then rings for want of a server.
    writeBeep(empty.path(), "Other.wav");
    service.playAsync("Other");
    ASSERT_TRUE(runEventLoopUntil([&] { return troubles.lines().size() == 3; }));
    EXPECT_EQ(troubles.lines()[1], "no sound server can be reached (Connection refused); ringing the desktop bell instead");
    EXPECT_EQ(troubles.lines()[2], "the sound server: no sound server can be reached (Connection refused)");
}

TEST_F(ServiceWithABeep, ASoundIsReadOnceAndKept)
{
    service.playAsync("Beep1");
    ASSERT_TRUE(runEventLoopUntil([&] { return counter.rings == 1; }));
    ASSERT_EQ(troubles.lines().size(), 2u) << "only the missing server, and the notice's reason";

    // Damaged while the program runs, the file is not read again: the sound
    // checked at the start is the one the alarm plays.
    ASSERT_TRUE(test::writeBytes(pathOf(directory.path(), "Beep1.wav"), {}));
    service.playAsync("Beep1");
    ASSERT_TRUE(runEventLoopUntil([&] { return counter.rings == 2; }));
    EXPECT_EQ(troubles.lines().size(), 2u);
}


// A route that does what the test says, and remembers each beep it was offered.
class ScriptedRoute : public SoundRoute {
public:
    explicit ScriptedRoute(Listener listener) : listener_(std::move(listener)) {}
    std::optional<RouteFailure> play(const Beep& beep) override
    {
        offered.push_back(beep.number);
        deadlines.push_back(beep.startBy);
        return refusal;
    }
    // What the route's own thread would do on starting the beep, or on
    // finding out it cannot play it.
    void start(std::uint64_t beepNumber) { listener_.started(beepNumber); }
    void fail(std::uint64_t beepNumber, const RouteFailure& failure) { listener_.failed(beepNumber, failure); }

    std::optional<RouteFailure> refusal;
    std::vector<std::uint64_t> offered;
    std::vector<std::chrono::steady_clock::time_point> deadlines;

private:
    Listener listener_;
};

// Two scripted routes, a bell, a trouble channel and a clock, all in the
// test's hands.
class ChainOfRoutes : public ::testing::Test {
protected:
    void SetUp() override { writeBeep(directory.path()); }

    DesktopSoundService::RouteEntry entry(const char* name, ScriptedRoute*& made)
    {
        return {name, [&made](SoundRoute::Listener listener) -> std::unique_ptr<SoundRoute> {
                    auto route = std::make_unique<ScriptedRoute>(std::move(listener));
                    made = route.get();
                    return route;
                }};
    }

    QTemporaryDir directory;
    CountingBell counter;
    CapturedTroubles troubles;
    std::chrono::steady_clock::time_point now{std::chrono::hours(100)};
    ScriptedRoute* first = nullptr;
    ScriptedRoute* second = nullptr;
    DesktopSoundService service{{directory.path()},
                                counter.bell(),
                                troubles.channel,
                                {entry("the first route", first), entry("the second route", second)},
                                [this] { return now; }};
};

TEST_F(ChainOfRoutes, ABeepTurnedDownGoesToTheNextRouteAtOnceAndTheReasonIsReportedOnce)
{
    first->refusal = RouteFailure{"silent", "the first route is silent"};
    for (int play = 0; play < 3; ++play)
        service.playAsync("Beep1");
    EXPECT_EQ(first->offered, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(second->offered, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(troubles.lines(),
              std::vector<std::string>{"the first route is silent; playing through the second route instead"});
    EXPECT_EQ(counter.rings, 0);
    EXPECT_TRUE(troubles.notice.told.empty());
}

// Said once by its kind, whatever the words: a route that fails with a new
// number in its reason every second says so once.
TEST_F(ChainOfRoutes, EachKindOfFailureIsSaidOnceUntilTheRouteHasWorkedAgain)
{
    for (int play = 0; play < 3; ++play) {
        service.playAsync("Beep1");
        first->fail(first->offered.back(), {"busy", "busy for " + std::to_string(1000 + play) + " ms"});
    }
    service.playAsync("Beep1");
    first->fail(first->offered.back(), {"gone", "the first route went away"});
    EXPECT_EQ(troubles.lines(),
              (std::vector<std::string>{"busy for 1000 ms; playing through the second route instead",
                                        "the first route went away; playing through the second route instead"}));

    // Working again, then failing again: that is news.
    service.playAsync("Beep1");
    first->start(first->offered.back());
    service.playAsync("Beep1");
    first->fail(first->offered.back(), {"busy", "busy for 3000 ms"});
    EXPECT_EQ(troubles.lines().size(), 3u);
    EXPECT_EQ(troubles.lines().back(), "busy for 3000 ms; playing through the second route instead");
}

TEST_F(ChainOfRoutes, ABeepThatFailsIsHandedOnWithADeadlineOfItsOwnUnlessItWasAlreadyHeard)
{
    service.playAsync("Beep1");
    EXPECT_EQ(first->deadlines.back(), now + kLatestStart);
    now += std::chrono::milliseconds(100);
    first->fail(1, {"broke", "the first route broke"});
    EXPECT_EQ(second->offered, std::vector<std::uint64_t>{1});
    EXPECT_EQ(second->deadlines.back(), now + kLatestStart);

    // Started, then broken halfway: it was heard, and is not played again.
    service.playAsync("Beep1");
    first->start(2);
    first->fail(2, {"broke", "the first route broke"});
    EXPECT_EQ(second->offered, std::vector<std::uint64_t>{1});
    // A route that fails a beep twice hands it on once.
    service.playAsync("Beep1");
    first->fail(3, {"broke", "the first route broke"});
    first->fail(3, {"broke", "the first route broke"});
    EXPECT_EQ(second->offered, (std::vector<std::uint64_t>{1, 3}));
}

TEST_F(ChainOfRoutes, OnlyTheNewestBeepIsHandedOn)
{
    service.playAsync("Beep1");
    service.playAsync("Beep1");
    first->fail(1, {"broke", "the first route broke"});
    EXPECT_TRUE(second->offered.empty());
    first->fail(2, {"broke", "the first route broke"});
    EXPECT_EQ(second->offered, std::vector<std::uint64_t>{2});
}

TEST_F(ChainOfRoutes, WithNoRouteLeftTheBellRingsAndTheUserIsToldUntilABeepIsHeardAgain)
{
    first->refusal = RouteFailure{"no-server", "no server"};
    second->refusal = RouteFailure{"no-card", "no card"};
    for (int play = 1; play <= 3; ++play) {
        service.playAsync("Beep1");
        EXPECT_EQ(counter.rings, play);
    }
    ASSERT_EQ(troubles.notice.told.size(), 1u);
    EXPECT_EQ(troubles.notice.told[0], core::Trouble::NoSound);
    EXPECT_EQ(troubles.lines(), (std::vector<std::string>{"no server; playing through the second route instead",
                                                          "no card; ringing the desktop bell instead",
                                                          "the first route: no server; the second route: no card"}));
    EXPECT_TRUE(troubles.notice.withdrawn.empty());

    // Taken but not yet heard: the notice stays.
    second->refusal.reset();
    service.playAsync("Beep1");
    EXPECT_TRUE(troubles.notice.withdrawn.empty());
    // Heard: it goes.
    second->start(second->offered.back());
    EXPECT_EQ(troubles.notice.withdrawn, std::vector<core::Trouble>{core::Trouble::NoSound});
    service.playAsync("Beep1");
    second->start(second->offered.back());
    EXPECT_EQ(troubles.notice.told.size(), 1u);

    // Lost again: the user is told again, and the card's failure is news.
    second->refusal = RouteFailure{"no-card", "no card"};
    service.playAsync("Beep1");
    EXPECT_EQ(troubles.notice.told.size(), 2u);
    EXPECT_EQ(counter.rings, 4);
    EXPECT_EQ(troubles.lines().size(), 5u); // the card's failure, and the notice's reason again
}

// No sound matters while an alarm is armed or rings: its end (Release, the
// typed sentence) takes what the user was told with it, and a failure found
// out after the end, of a beep asked before it, tells the user nothing. The
// next alarm that cannot be heard is told again.
TEST_F(ChainOfRoutes, WhatTheUserWasToldOfNoSoundEndsWithTheAlarm)
{
    const std::vector<core::Trouble> once{core::Trouble::NoSound};
    first->refusal = RouteFailure{"no-server", "no server"};
    second->refusal = RouteFailure{"no-card", "no card"};
    service.playAsync("Beep1"); // the start button's test beep
    service.setArmed(true);
    service.playAsync("Beep1"); // the alarm rings
    EXPECT_EQ(troubles.notice.told, once);
    EXPECT_TRUE(troubles.notice.withdrawn.empty());

    service.setArmed(false);
    EXPECT_EQ(troubles.notice.withdrawn, once);
    service.setArmed(false);
    EXPECT_EQ(troubles.notice.withdrawn, once);

    // Taken by the routes, failed by both after the end: the bell rings, the
    // user is told nothing.
    service.setArmed(true);
    first->refusal.reset();
    second->refusal.reset();
    service.playAsync("Beep1");
    service.setArmed(false);
    first->fail(3, {"broke", "the first route broke"});
    second->fail(3, {"broke", "the second route broke"});
    EXPECT_EQ(counter.rings, 3);
    EXPECT_EQ(troubles.notice.told, once);

    first->refusal = RouteFailure{"no-server", "no server"};
    second->refusal = RouteFailure{"no-card", "no card"};
    service.playAsync("Beep1");
    service.setArmed(true);
    EXPECT_EQ(troubles.notice.told, (std::vector<core::Trouble>{core::Trouble::NoSound, core::Trouble::NoSound}));
    EXPECT_EQ(troubles.notice.withdrawn, once);
}

// Routes that take every beep and never start one, as a sound server that
// stopped answering or a card whose open takes a second: each beep goes on
// when its route's deadline passes, and the user hears the bell and is told.
TEST_F(ChainOfRoutes, ARouteThatDoesNotStartTheBeepInTimeHasFailedIt)
{
    for (int play = 1; play <= 2; ++play) {
        SCOPED_TRACE(play);
        service.playAsync("Beep1");
        const auto beep = static_cast<std::uint64_t>(play);
        ASSERT_TRUE(runEventLoopUntil([&] { return !second->offered.empty() && second->offered.back() == beep; }, 2000))
            << "the late beep was never handed on";
        EXPECT_EQ(counter.rings, play - 1);
        ASSERT_TRUE(runEventLoopUntil([&] { return counter.rings == play; }, 2000)) << "the bell never rang";
    }
    ASSERT_EQ(troubles.notice.told.size(), 1u);
    EXPECT_EQ(troubles.lines(),
              (std::vector<std::string>{
                  "the first route did not start the beep within 250 ms; playing through the second route instead",
                  "the second route did not start the beep within 250 ms; ringing the desktop bell instead",
                  "the first route: the first route did not start the beep within 250 ms; "
                  "the second route: the second route did not start the beep within 250 ms"}));

    // A route that answers once its beep has gone on changes nothing; a
    // newer beep started in time is heard, and the deadline it had passes
    // quietly.
    first->fail(2, {"late", "answered too late"});
    EXPECT_EQ(second->offered.size(), 2u);
    service.playAsync("Beep1");
    first->start(3);
    test::runEventLoopFor(400);
    EXPECT_EQ(second->offered.size(), 2u);
    EXPECT_EQ(counter.rings, 2);
    EXPECT_EQ(troubles.notice.withdrawn, std::vector<core::Trouble>{core::Trouble::NoSound});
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
