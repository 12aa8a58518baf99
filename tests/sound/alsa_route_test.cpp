#include "sound/alsa_calls.h"
#include "sound/alsa_device_choice.h"
#include "sound/alsa_player.h"
#include "sound/wave_file.h"
#include "tone_analysis.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace mezamerun::sound {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = AlsaPlayer::Clock;

// What the test's own sound card keeps of a beep: ALSA converts it to this
// form on the way, as it would for a plain sound card.
constexpr unsigned kCaptureRate = 22050;
constexpr std::size_t kCaptureFrameBytes = 2;
constexpr double kToneHz = 2000;

std::size_t capturedSamplesIn(std::chrono::milliseconds time)
{
    return static_cast<std::size_t>(time.count()) * kCaptureRate / 1000;
}

// A clock that moves only when the test moves it, so that no case waits out
// a deadline in real time.
class FakeClock {
public:
    Clock::time_point now() const { return now_.load(); }
    void advance(Clock::duration by) { now_.store(now_.load() + by); }
    AlsaPlayer::Now reader()
    {
        return [this] { return now(); };
    }

private:
    std::atomic<Clock::time_point> now_{Clock::time_point(24h)};
};

struct Failure {
    std::uint64_t beepNumber;
    std::string kind;
    std::string reason;
    std::thread::id thread;
};

// What the player tells its listener, kept from whichever thread it comes.
class Failures {
public:
    SoundRoute::Listener sink()
    {
        return {[this](std::uint64_t beepNumber) {
                    const std::lock_guard lock(mutex_);
                    started_.push_back(beepNumber);
                },
                [this](std::uint64_t beepNumber, const RouteFailure& failure) {
                    const std::lock_guard lock(mutex_);
                    failures_.push_back({beepNumber, failure.kind, failure.detail, std::this_thread::get_id()});
                    arrived_.notify_all();
                }};
    }

    std::vector<std::uint64_t> started()
    {
        const std::lock_guard lock(mutex_);
        return started_;
    }

    std::vector<Failure> waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 10s, [&] { return failures_.size() >= count; });
        return failures_;
    }

    std::vector<Failure> all()
    {
        const std::lock_guard lock(mutex_);
        return failures_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Failure> failures_;
    std::vector<std::uint64_t> started_;
};

// Waits for the player's thread to have done something: polls, so that a
// player that never does it fails the case instead of hanging it.
bool waitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Whether any file descriptor of this process refers to the file.
bool heldOpen(const fs::path& file)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == file)
            return true;
    }
    return false;
}

// Whether the player's thread sleeps inside the system call, as it does in
// writing to a pipe that takes nothing more, or in opening one that has no reader.
bool playerThreadSleepsIn(long systemCall)
{
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name != "mezamerun-alsa")
            continue;
        long call = -1;
        std::ifstream(task.path() / "syscall") >> call;
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        const std::size_t afterName = stat.rfind(')');
        return call == systemCall && afterName != std::string::npos && stat.substr(afterName + 2, 1) == "S";
    }
    return false;
}

std::vector<std::int16_t> samplesOf(std::span<const std::uint8_t> bytes)
{
    std::vector<std::int16_t> samples(bytes.size() / kCaptureFrameBytes);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

std::vector<std::uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// How loud the 2 kHz tone is in the half second that Beep1.wav sounds.
double toneAmplitude(std::span<const std::int16_t> samples, unsigned sampleRate)
{
    const auto at = [sampleRate](std::chrono::milliseconds time) {
        return static_cast<std::size_t>(time.count()) * sampleRate / 1000;
    };
    return test::toneAmplitude(samples.subspan(at(50ms), at(400ms)), kToneHz, sampleRate);
}

// The read end of a named pipe that the test's sound card writes into. The
// pipe holds one page: the card hangs in its write until the test reads, so
// the test decides how fast it plays.
class PipeReader {
public:
    explicit PipeReader(const fs::path& pipe) : fd_(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK))
    {
        if (fd_ >= 0)
            capacity_ = static_cast<std::size_t>(::fcntl(fd_, F_SETPIPE_SZ, 4096));
    }
    ~PipeReader()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool isOpen() const { return fd_ >= 0 && capacity_ > 0; }
    std::size_t capacity() const { return capacity_; }
    std::vector<std::int16_t> samples() const { return samplesOf(bytes_); }

    std::size_t waiting() const
    {
        int bytes = 0;
        return ::ioctl(fd_, FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(bytes) : 0;
    }

    // Reads until `count` bytes in all have come, and no more.
    bool readUntilHolding(std::size_t count)
    {
        return waitUntil([&] {
            readSome(count - bytes_.size());
            return bytes_.size() >= count;
        });
    }

    // Reads everything until no writer has had the pipe open for a while.
    bool readUntilWriterGone()
    {
        std::optional<std::chrono::steady_clock::time_point> goneSince;
        return waitUntil([&] {
            const ssize_t got = readSome(4096);
            if (got != 0) {
                goneSince.reset();
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!goneSince)
                goneSince = now;
            return now - *goneSince > 500ms;
        });
    }

private:
    // Bytes read; 0 when no writer has the pipe open; below 0 when a writer
    // has it but wrote nothing yet.
    ssize_t readSome(std::size_t most)
    {
        std::uint8_t buffer[4096];
        const ssize_t got = ::read(fd_, buffer, std::min(most, sizeof buffer));
        if (got > 0)
            bytes_.insert(bytes_.end(), buffer, buffer + got);
        return got;
    }

    int fd_;
    std::size_t capacity_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// ALSA pointed at a configuration of the test's own: ALSA_CONFIG_PATH
// replaces the whole of the system's, so no sound server or sound card of the
// machine is reached. ALSA reads it again whenever the path changes.
class AlsaRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A test that fails with the player still writing must not end the
        // process when its pipe's reader goes first.
        std::signal(SIGPIPE, SIG_IGN);
        std::string pattern = (fs::temp_directory_path() / "mezamerun-alsa-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // As the links in /proc/self/fd name the files.
        dir = fs::canonical(pattern);
        WaveDecoding decoded = decodeWave(fileBytes(fs::path(MEZAMERUN_TEST_SOUND_DIR) / "Beep1.wav"));
        ASSERT_TRUE(decoded.sound) << decoded.problem;
        ASSERT_EQ(decoded.sound->encoding, SampleEncoding::Signed16);
        ASSERT_EQ(decoded.sound->channels, 1u);
        beepSamples = decoded.sound->samples.size() / decoded.sound->bytesPerFrame() * kCaptureRate /
                      decoded.sound->sampleRate;
        beepAmplitude = toneAmplitude(samplesOf(decoded.sound->samples), decoded.sound->sampleRate);
        sound = std::make_shared<const WaveSound>(std::move(*decoded.sound));
    }

    void TearDown() override
    {
        ::unsetenv("ALSA_CONFIG_PATH");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // A file of its own each time: ALSA reads its configuration again when
    // the path changes, and may take a file rewritten within the second for
    // the one it read.
    void useConfiguration(const std::string& text)
    {
        const fs::path path = dir / ("alsa-" + std::to_string(++configurations) + ".conf");
        std::ofstream(path) << text;
        ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }

    // The default device keeps what it is given in `output`, as raw samples.
    // With fileEachOpening, each opening of the device starts a file of its
    // own (output, output.0001, output.0002, ...) rather than replacing it.
    void useCapture(const fs::path& output, bool fileEachOpening)
    {
        useConfiguration("pcm.!default { type plug; slave { pcm \"capture\"; format S16_LE; rate " +
                         std::to_string(kCaptureRate) + "; channels 1 } }\n" +
                         "pcm.capture { type file; slave.pcm \"discard\"; file \"" + output.string() +
                         "\"; format \"raw\"; truncate " + (fileEachOpening ? "false" : "true") + " }\n" +
                         "pcm.discard { type null }\n");
    }

    Beep beepDueBy(Clock::time_point startBy) { return Beep{++lastNumber, "Beep1", sound, startBy}; }
    Beep beepNow() { return beepDueBy(clock.now() + kLatestStart); }

    // A whole Beep1.wav as captured: half a second of the 2 kHz tone, as loud
    // as in the file, then a quarter of a second of silence.
    void expectOneWholeBeep(std::span<const std::int16_t> samples, const std::string& where) const
    {
        EXPECT_NEAR(static_cast<double>(samples.size()), static_cast<double>(beepSamples), 2) << where;
        const auto onsets = test::toneOnsets(samples, kToneHz, kCaptureRate);
        ASSERT_EQ(onsets.size(), 1u) << where;
        EXPECT_LT(onsets[0], capturedSamplesIn(10ms)) << where;
        ASSERT_GE(samples.size(), beepSamples - 2) << where;
        EXPECT_NEAR(toneAmplitude(samples, kCaptureRate), beepAmplitude, beepAmplitude / 10) << where;
        EXPECT_LT(test::rms(samples.subspan(capturedSamplesIn(520ms), capturedSamplesIn(200ms))), 100) << where;
    }

    // Whether the beep's file is whole and nothing holds it open any more.
    static bool finished(const fs::path& file, std::size_t bytes)
    {
        std::error_code error;
        return fs::file_size(file, error) >= bytes && !error && !heldOpen(file);
    }

    fs::path dir;
    std::shared_ptr<const WaveSound> sound;
    std::size_t beepSamples = 0;
    double beepAmplitude = 0;
    FakeClock clock;
    Failures failures;
    std::uint64_t lastNumber = 0;
    int configurations = 0;
};

TEST_F(AlsaRoute, EachBeepOpensTheDeviceAnewAndClosesItOnceHeard)
{
    const fs::path output = dir / "out.raw";
    useCapture(output, true);
    std::vector<fs::path> files = {output};
    for (int i = 1; i < 5; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%04d", i);
        files.push_back(output.string() + suffix);
    }

    AlsaPlayer player(failures.sink(), "default", clock.reader());
    for (const fs::path& file : files) {
        ASSERT_EQ(player.play(beepNow()), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return finished(file, beepSamples * kCaptureFrameBytes); }))
            << file.filename() << " was never written and closed: the device is not opened for each beep and "
            << "closed after it";
    }
    EXPECT_FALSE(fs::exists(output.string() + ".0005"));
    for (const fs::path& file : files) {
        const std::vector<std::int16_t> samples = samplesOf(fileBytes(file));
        expectOneWholeBeep(samples, file.filename().string());
    }
    EXPECT_TRUE(failures.all().empty());
    EXPECT_EQ(failures.started(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

TEST_F(AlsaRoute, ANewerBeepCutsOffTheOneStillPlaying)
{
    const fs::path pipe = dir / "out.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    useCapture(pipe, false);
    // The reader goes first, so that a player still writing is not waited for forever.
    AlsaPlayer player(failures.sink(), "default", clock.reader());
    PipeReader reader(pipe);
    ASSERT_TRUE(reader.isOpen());

    ASSERT_EQ(player.play(beepNow()), std::nullopt);
    // A little of the first beep is heard; the rest waits until the pipe is read again.
    const std::size_t heardFirst = reader.capacity();
    ASSERT_TRUE(reader.readUntilHolding(heardFirst));
    ASSERT_EQ(player.play(beepNow()), std::nullopt);
    ASSERT_TRUE(reader.readUntilWriterGone());

    // Of the first beep, what the pipe and the card held when the second
    // came; then the whole of the second.
    const std::vector<std::int16_t> samples = reader.samples();
    ASSERT_GT(samples.size(), beepSamples);
    const std::size_t firstBeep = samples.size() - beepSamples;
    const std::size_t heldAhead = (heardFirst + reader.capacity()) / kCaptureFrameBytes + capturedSamplesIn(250ms);
    EXPECT_LE(firstBeep, heldAhead) << "the first beep went on after the second was asked";
    expectOneWholeBeep(std::span(samples).subspan(firstBeep), "the second beep");
    EXPECT_TRUE(failures.all().empty());
}

TEST_F(AlsaRoute, ACardThatHangsRefusesNewBeepsAndDropsTheOneItHeldMeanwhile)
{
    const fs::path pipe = dir / "out.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    useCapture(pipe, false);
    AlsaPlayer player(failures.sink(), "default", clock.reader());
    PipeReader reader(pipe);
    ASSERT_TRUE(reader.isOpen());

    ASSERT_EQ(player.play(beepNow()), std::nullopt);
    // Nobody reads: once the pipe is full, the card hangs in a write.
    ASSERT_TRUE(waitUntil([] { return playerThreadSleepsIn(SYS_write); })) << "the player never hung in a write";

    // A second later the card is still busy, but not for long enough to
    // give up on it: the beep is taken. Later still, it is not.
    clock.advance(1s);
    const Beep heldBeep = beepNow();
    EXPECT_EQ(player.play(heldBeep), std::nullopt);
    clock.advance(AlsaPlayer::kStuckAfter - 1s + 100ms);
    const std::optional<RouteFailure> refused = player.play(beepNow());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, "stuck");
    EXPECT_EQ(refused->detail, "the sound card does not answer (ALSA's default device has been busy for 1600 ms)");

    // The card answers again: the held beep cuts off the one that hung, and
    // is itself too late to start, so it is dropped rather than played late.
    ASSERT_TRUE(reader.readUntilWriterGone());
    const std::vector<std::int16_t> samples = reader.samples();
    EXPECT_LE(samples.size(), reader.capacity() / kCaptureFrameBytes + capturedSamplesIn(250ms))
        << "the beep that hung went on after the held beep came";
    EXPECT_EQ(test::toneOnsets(samples, kToneHz, kCaptureRate).size(), 1u);
    const std::vector<Failure> reports = failures.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].beepNumber, heldBeep.number);
    EXPECT_EQ(reports[0].kind, "late");
    EXPECT_EQ(reports[0].reason, "the beep was dropped: it could only have started 350 ms after its deadline");
    EXPECT_EQ(failures.started(), std::vector<std::uint64_t>{1}) << "only the beep that hung was started";
}

TEST_F(AlsaRoute, ABeepWhoseDeviceTookTooLongToOpenIsDroppedRatherThanPlayedLate)
{
    const fs::path pipe = dir / "out.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    useCapture(pipe, false);
    AlsaPlayer player(failures.sink(), "default", clock.reader());

    const Beep beep = beepNow();
    ASSERT_EQ(player.play(beep), std::nullopt);
    // With no reader yet, the device hangs in opening the pipe, as a stuck
    // sound card may hang in its open.
    const bool hung = waitUntil([] { return playerThreadSleepsIn(SYS_openat); });
    clock.advance(1s);
    PipeReader reader(pipe);
    ASSERT_TRUE(hung) << "the player never hung in opening the device";
    ASSERT_TRUE(reader.isOpen());

    ASSERT_TRUE(reader.readUntilWriterGone());
    EXPECT_TRUE(reader.samples().empty());
    const std::vector<Failure> reports = failures.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].beepNumber, beep.number);
    EXPECT_EQ(reports[0].kind, "late");
    EXPECT_EQ(reports[0].reason, "the beep was dropped: it could only have started 750 ms after its deadline");
    EXPECT_TRUE(failures.started().empty());
}

TEST_F(AlsaRoute, ADeviceThatCannotBeOpenedIsReportedForEachBeepFromThePlayersThread)
{
    // A sound card that this machine does not have.
    useConfiguration("pcm.!default { type hw; card 31 }\n");
    AlsaPlayer player(failures.sink(), "default", clock.reader());
    const Beep first = beepNow();
    EXPECT_EQ(player.play(first), std::nullopt);
    ASSERT_EQ(failures.waitFor(1).size(), 1u);
    const Beep second = beepNow();
    EXPECT_EQ(player.play(second), std::nullopt);

    const std::vector<Failure> reports = failures.waitFor(2);
    ASSERT_EQ(reports.size(), 2u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].beepNumber, i == 0 ? first.number : second.number);
        EXPECT_EQ(reports[i].kind, "open");
        EXPECT_EQ(reports[i].reason, "ALSA's default device cannot be opened (No such file or directory)");
        EXPECT_NE(reports[i].thread, std::this_thread::get_id());
    }
}

TEST_F(AlsaRoute, ABeepAskedTooLongAgoIsDroppedWithoutOpeningTheDevice)
{
    const fs::path output = dir / "out.raw";
    useCapture(output, false);
    AlsaPlayer player(failures.sink(), "default", clock.reader());

    const Beep stale = beepDueBy(clock.now() - 2s);
    EXPECT_EQ(player.play(stale), std::nullopt);
    const std::vector<Failure> reports = failures.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].beepNumber, stale.number);
    EXPECT_EQ(reports[0].kind, "late");
    EXPECT_EQ(reports[0].reason, "the beep was dropped: it could only have started 2000 ms after its deadline");
    EXPECT_NE(reports[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(fs::exists(output)) << "the device was opened for a beep too late to start";

    // A beep asked now still plays.
    EXPECT_EQ(player.play(beepNow()), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return finished(output, beepSamples * kCaptureFrameBytes); }));
    expectOneWholeBeep(samplesOf(fileBytes(output)), "the beep asked now");
    EXPECT_EQ(failures.all().size(), 1u);
}

// Which device the route opens, read from ALSA's configuration as a desk
// would have it: the server's plugin as the default (Debian's hook puts it
// there whenever a server answers) sends the route to the card's own device;
// any other default, such as one the user set, is kept.
TEST_F(AlsaRoute, TheSoundServersOwnPluginIsPassedOverForTheCardsOwnDevice)
{
    const AlsaCalls* alsa = loadAlsa();
    ASSERT_NE(alsa, nullptr);
    struct Case {
        const char* name;
        std::string configuration;
        const char* device;
    };
    const std::string card = "pcm.sysdefault { type hw; card 31 }\n";
    const Case cases[] = {
        {"PulseAudio's plugin", "pcm.!default { type pulse }\n" + card, "sysdefault"},
        {"PipeWire's plugin through an alias", "pcm.server { type pipewire }\npcm.!default pcm.server\n" + card,
         "sysdefault"},
        {"a device of the user's", "pcm.!default { type plug; slave.pcm \"null\" }\npcm.null { type null }\n" + card,
         "default"},
        {"no default at all", card, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useConfiguration(c.configuration);
        EXPECT_EQ(soundCardDevice(*alsa), c.device);
    }
}

// This machine has no sound card: the card's own device fails to open at
// once, and the beep goes on well before its deadline.
TEST_F(AlsaRoute, WithTheServersPluginAsDefaultAMachineWithoutACardFailsAtOnce)
{
    useConfiguration("pcm.!default { type pulse }\npcm.sysdefault { type hw; card 31 }\n");
    AlsaPlayer player(failures.sink());
    const Beep beep = beepDueBy(Clock::now() + kLatestStart);
    ASSERT_EQ(player.play(beep), std::nullopt);
    const std::vector<Failure> reports = failures.waitFor(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_LT(Clock::now(), beep.startBy) << "the failure came after the beep's deadline";
    EXPECT_EQ(reports[0].kind, "open");
    EXPECT_EQ(reports[0].reason, "ALSA's device \"sysdefault\" cannot be opened (No such file or directory)");
}

// A device that hangs in its plugin holds the player's thread, not the
// program: the player goes at once, leaving the thread behind, and tells
// nobody anything once gone.
TEST_F(AlsaRoute, APlayerWhoseThreadHangsInTheDeviceGoesWithoutWaitingForIt)
{
    const fs::path pipe = dir / "out.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    useCapture(pipe, false);
    auto player = std::make_unique<AlsaPlayer>(failures.sink(), "default", clock.reader());
    ASSERT_EQ(player->play(beepNow()), std::nullopt);
    ASSERT_TRUE(waitUntil([] { return playerThreadSleepsIn(SYS_openat); })) << "the player never hung in opening";

    const auto before = std::chrono::steady_clock::now();
    player.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, AlsaPlayer::kLeaveBehindAfter + 100ms);

    // The thread left behind comes out, finds its player gone, and ends.
    clock.advance(1s);
    PipeReader reader(pipe);
    ASSERT_TRUE(reader.isOpen());
    ASSERT_TRUE(reader.readUntilWriterGone());
    EXPECT_TRUE(reader.samples().empty());
    EXPECT_TRUE(waitUntil([] { return !playerThreadSleepsIn(SYS_openat); }));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(failures.all().empty()) << failures.all().front().reason;
    EXPECT_TRUE(failures.started().empty());
}

} // namespace
} // namespace mezamerun::sound
