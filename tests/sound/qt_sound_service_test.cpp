#include "event_loop.h"
#include "sound/qt_sound_service.h"
#include "sound/sound_name.h"
#include "tone_analysis.h"
#include "tone_file.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

namespace mezamerun::sound {
namespace {

using test::runEventLoopFor;
using test::writeToneWav;

std::filesystem::path pathOf(const QString& directory, const char* fileName)
{
    return std::filesystem::path(directory.toStdString()) / fileName;
}

void writeBeep(const QString& directory, const char* fileName = "Beep1.wav")
{
    ASSERT_TRUE(writeToneWav(pathOf(directory, fileName), {{2000, 0.2}, {0, 0.25}}));
}

// A service over the given directories whose bell is only counted.
struct CountingBell {
    int rings = 0;
    QtSoundService::Bell bell()
    {
        return [this] { ++rings; };
    }
};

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

TEST(QtSoundService, LooksBesideTheExecutableFirstThenInTheDataDirectory)
{
    const QStringList directories = QtSoundService::defaultSearchDirectories();
    ASSERT_EQ(directories.size(), 2);
    EXPECT_EQ(directories[0], QCoreApplication::applicationDirPath());
    EXPECT_TRUE(directories[1].endsWith(QStringLiteral("/mezamerun"))) << directories[1].toStdString();
}

TEST(QtSoundService, TheFirstDirectoryHoldingTheSoundWins)
{
    QTemporaryDir first;
    QTemporaryDir second;
    writeBeep(second.path());
    EXPECT_EQ(QtSoundService({first.path(), second.path()}).findSoundFile("Beep1"),
              QDir(second.path()).filePath(QStringLiteral("Beep1.wav")));
    writeBeep(first.path());
    EXPECT_EQ(QtSoundService({first.path(), second.path()}).findSoundFile("Beep1"),
              QDir(first.path()).filePath(QStringLiteral("Beep1.wav")));
}

TEST(QtSoundService, ANameWithAPathIsNeverTurnedIntoAFile)
{
    QTemporaryDir top;
    ASSERT_TRUE(QDir(top.path()).mkdir(QStringLiteral("sounds")));
    const QString sounds = top.path() + QStringLiteral("/sounds");
    writeBeep(top.path(), "Outside.wav");
    CountingBell counter;
    QtSoundService service({sounds}, counter.bell());

    const std::string absolute = top.path().toStdString() + "/Outside";
    for (const std::string& name : {std::string("../Outside"), std::string("sub/../../Outside"), absolute}) {
        EXPECT_TRUE(service.findSoundFile(name).isEmpty()) << name;
        service.playAsync(name);
    }
    runEventLoopFor(50);
    EXPECT_EQ(counter.rings, 0) << "a refused name plays nothing, not even the bell";
}

TEST(QtSoundService, AMissingSoundRingsTheBellInstead)
{
    QTemporaryDir empty;
    CountingBell counter;
    QtSoundService service({empty.path()}, counter.bell());
    service.playAsync("Beep1");
    service.playAsync("Beep1");
    EXPECT_EQ(counter.rings, 2);

    // Put in place later, the file is found.
    writeBeep(empty.path());
    service.playAsync("Beep1");
    EXPECT_EQ(counter.rings, 2);
    // Qt reads the file in a thread of its own, which must be done before the
    // application ends.
    runEventLoopFor(100);
}

TEST(QtSoundService, ASoundIsLoadedOnceAndKept)
{
    QTemporaryDir directory;
    writeBeep(directory.path());
    CountingBell counter;
    QtSoundService service({directory.path()}, counter.bell());
    service.playAsync("Beep1");
    runEventLoopFor(100);
    ASSERT_TRUE(QFile::remove(QDir(directory.path()).filePath(QStringLiteral("Beep1.wav"))));
    service.playAsync("Beep1");
    EXPECT_EQ(counter.rings, 0);
}

// These tests run with no sound server to reach: playing must neither fail
// nor wait for one.
TEST(QtSoundService, ReturnsAtOnceAndQuietlyWithoutASoundServer)
{
    QTemporaryDir directory;
    writeBeep(directory.path());
    writeBeep(directory.path(), "Other.wav");
    CountingBell counter;
    QtSoundService service({directory.path()}, counter.bell());

    QElapsedTimer timer;
    timer.start();
    service.playAsync("Beep1");
    EXPECT_LT(timer.elapsed(), 1000) << "the first play, which also loads the sound";

    runEventLoopFor(300);
    for (int i = 0; i < 10; ++i) {
        timer.restart();
        service.playAsync(i % 2 == 0 ? "Beep1" : "Other");
        EXPECT_LT(timer.elapsed(), 100);
        runEventLoopFor(20);
    }
    EXPECT_EQ(counter.rings, 0);
}

TEST(ToneAnalysis, MeasuresTheAmplitudeOfOneFrequency)
{
    constexpr double rate = 22050;
    std::vector<std::int16_t> samples(2205);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            std::lround(1000 * std::sin(2 * std::numbers::pi * 2000 * static_cast<double>(i) / rate)));
    EXPECT_NEAR(test::toneAmplitude(samples, 2000, rate), 1000, 20);
    EXPECT_LT(test::toneAmplitude(samples, 1500, rate), 5);
    EXPECT_LT(test::toneAmplitude(samples, 3000, rate), 5);
    EXPECT_NEAR(test::rms(samples), 1000 / std::numbers::sqrt2, 5);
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
    const int result = RUN_ALL_TESTS();
    mezamerun::sound::test::deleteWhatWasLeftForLater();
    return result;
}
