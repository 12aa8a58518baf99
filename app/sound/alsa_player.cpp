#include "alsa_player.h"

#include "alsa_calls.h"
#include "alsa_device_choice.h"

#include <cstdarg>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace mezamerun::sound {
namespace {

constexpr const char* kThreadName = "mezamerun-alsa";

// What the card may hold ahead of what is heard, and how much is written at a
// time: a newer beep is noticed between two chunks.
constexpr unsigned kLatencyMicroseconds = 100'000;
constexpr unsigned kChunksPerSecond = 50;
constexpr auto kChunkTime = std::chrono::microseconds(1'000'000 / kChunksPerSecond);
// The longest a card that takes no sound is waited for in one call.
constexpr int kWaitMilliseconds = 20;
// What a draining card may take beyond the length of the sound.
constexpr std::chrono::seconds kDrainSlack{1};

snd_pcm_format_t formatOf(SampleEncoding encoding)
{
    switch (encoding) {
    case SampleEncoding::Unsigned8: return SND_PCM_FORMAT_U8;
    case SampleEncoding::Signed16: return SND_PCM_FORMAT_S16_LE;
    case SampleEncoding::Signed24: return SND_PCM_FORMAT_S24_3LE;
    case SampleEncoding::Signed32: return SND_PCM_FORMAT_S32_LE;
    case SampleEncoding::Float32: return SND_PCM_FORMAT_FLOAT_LE;
    case SampleEncoding::ALaw: return SND_PCM_FORMAT_A_LAW;
    case SampleEncoding::MuLaw: return SND_PCM_FORMAT_MU_LAW;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

std::string millisecondsIn(AlsaPlayer::Clock::duration duration)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) + " ms";
}

std::string deviceWords(const std::string& device)
{
    return device == "default" ? "ALSA's default device" : "ALSA's device \"" + device + "\"";
}

// The library would print its own complaints on the program's standard error
// at every beep; the reasons reported carry what matters.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, va_list) {}

} // namespace

// Everything the player's thread uses. The thread holds it too, so that a
// thread left behind inside ALSA still finds it when it comes out.
class AlsaPlayer::Worker {
public:
    Worker(Listener listener, std::optional<std::string> device, Now now)
        : listener_(std::move(listener)), device_(std::move(device)), now_(std::move(now)),
          deviceWords_(device_ ? mezamerun::sound::deviceWords(*device_) : "the sound card")
    {
    }

    std::optional<RouteFailure> offer(const Beep& beep, const std::shared_ptr<Worker>& self);
    void stop();

private:
    static void run(std::shared_ptr<Worker> self);
    void playBeep(const Beep& beep);
    std::optional<RouteFailure> feed(snd_pcm_t* pcm, const Beep& beep, const std::string& device);
    std::optional<RouteFailure> letItEnd(snd_pcm_t* pcm, const Beep& beep, const std::string& device);
    bool waitForNewerBeep(std::chrono::microseconds most);
    bool cutOff();
    bool newerBeepOrStop() const; // with the mutex held
    std::optional<RouteFailure> tooLate(const Beep& beep) const;
    std::string errorWords(long error) const { return alsa_->strerror(static_cast<int>(error)); }
    void reportStarted(std::uint64_t beepNumber);
    void reportFailed(std::uint64_t beepNumber, const RouteFailure& failure);

    // Runs one ALSA call, marked as running so that play() can tell a card
    // that hangs in it.
    template <typename Call>
    auto insideAlsa(Call call);

    const Listener listener_;
    const std::optional<std::string> device_;
    const Now now_;

    std::mutex mutex_;
    std::condition_variable wake_;
    // From here on, only with the mutex held.
    const AlsaCalls* alsa_ = nullptr; // loaded at the first beep, before the thread starts
    std::string deviceWords_;
    std::optional<Beep> waiting_;
    std::optional<Clock::time_point> inAlsaSince_;
    bool stopping_ = false;
    bool threadStarted_ = false;
    bool threadEnded_ = false;
    std::condition_variable ended_;
    std::thread thread_;

    // Held while the listener is called: once the player has gone, it is
    // not called any more.
    std::mutex reporting_;
    bool silenced_ = false;
};

AlsaPlayer::AlsaPlayer(Listener listener, std::optional<std::string> device, Now now)
    : worker_(std::make_shared<Worker>(std::move(listener), std::move(device),
                                       now ? std::move(now) : Now([] { return Clock::now(); })))
{
}

AlsaPlayer::~AlsaPlayer()
{
    worker_->stop();
}

std::optional<RouteFailure> AlsaPlayer::play(const Beep& beep)
{
    return worker_->offer(beep, worker_);
}

std::optional<RouteFailure> AlsaPlayer::Worker::offer(const Beep& beep, const std::shared_ptr<Worker>& self)
{
    if (!beep.sound || beep.sound->bytesPerFrame() == 0 || beep.sound->samples.empty())
        return RouteFailure{"no-sound", "there is no sound to play"};
    const std::lock_guard lock(mutex_);
    if (inAlsaSince_) {
        const Clock::duration stuck = now_() - *inAlsaSince_;
        if (stuck > kStuckAfter)
            return RouteFailure{"stuck", "the sound card does not answer (" + deviceWords_ + " has been busy for " +
                                             millisecondsIn(stuck) + ")"};
    }
    if (!alsa_) {
        std::string whyNot;
        alsa_ = loadAlsa(&whyNot);
        if (!alsa_)
            return RouteFailure{"library", "the sound card's library cannot be loaded (" + whyNot + ")"};
    }
    if (!threadStarted_) {
        try {
            thread_ = std::thread(&Worker::run, self);
        } catch (const std::system_error& error) {
            return RouteFailure{"thread", std::string("the sound thread could not start (") + error.what() + ")"};
        }
        threadStarted_ = true;
    }
    // A beep still waiting for the thread gives way to the newer one.
    waiting_ = beep;
    wake_.notify_one();
    return std::nullopt;
}

// Silences the listener first, so that nothing is reported to an owner that
// is going; then gives the thread a moment to end, and leaves it behind when
// it is held up inside ALSA.
void AlsaPlayer::Worker::stop()
{
    std::unique_lock lock(mutex_);
    stopping_ = true;
    waiting_.reset();
    wake_.notify_one();
    lock.unlock();
    {
        const std::lock_guard silence(reporting_);
        silenced_ = true;
    }
    lock.lock();
    if (!threadStarted_)
        return;
    const bool ended = ended_.wait_for(lock, kLeaveBehindAfter, [this] { return threadEnded_; });
    lock.unlock();
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

// Holds its own reference: the player may go while the thread is inside ALSA.
void AlsaPlayer::Worker::run(std::shared_ptr<Worker> self)
{
    Worker& worker = *self;
    pthread_setname_np(pthread_self(), kThreadName);
    worker.alsa_->lib_error_set_local(&ignoreAlsaMessage);
    std::unique_lock lock(worker.mutex_);
    while (true) {
        worker.wake_.wait(lock, [&worker] { return worker.newerBeepOrStop(); });
        if (worker.stopping_)
            break;
        const Beep beep = std::move(*worker.waiting_);
        worker.waiting_.reset();
        lock.unlock();
        worker.playBeep(beep);
        lock.lock();
    }
    worker.threadEnded_ = true;
    worker.ended_.notify_all();
}

template <typename Call>
auto AlsaPlayer::Worker::insideAlsa(Call call)
{
    {
        const std::lock_guard lock(mutex_);
        inAlsaSince_ = now_();
    }
    const auto result = call();
    const std::lock_guard lock(mutex_);
    inAlsaSince_.reset();
    return result;
}

void AlsaPlayer::Worker::playBeep(const Beep& beep)
{
    if (const auto late = tooLate(beep)) {
        reportFailed(beep.number, *late);
        return;
    }
    const std::string device = device_ ? *device_ : insideAlsa([this] { return soundCardDevice(*alsa_); });
    {
        const std::lock_guard lock(mutex_);
        deviceWords_ = mezamerun::sound::deviceWords(device);
    }
    // Not blocking in the open: a card held by another program, or by the
    // sound server, answers "busy" at once instead of hanging until it is free.
    snd_pcm_t* pcm = nullptr;
    const int opened = insideAlsa(
        [&] { return alsa_->pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); });
    if (opened < 0) {
        reportFailed(beep.number,
                     {opened == -EBUSY ? "busy" : "open",
                      mezamerun::sound::deviceWords(device) + " cannot be opened (" + errorWords(opened) + ")"});
        return;
    }
    const std::optional<RouteFailure> failure = feed(pcm, beep, device);
    insideAlsa([&] { return alsa_->pcm_close(pcm); });
    if (failure)
        reportFailed(beep.number, *failure);
}

// Writes the beep in short chunks, stopping as soon as a newer beep waits. A
// card that takes nothing more is waited for a chunk's time at a time.
std::optional<RouteFailure> AlsaPlayer::Worker::feed(snd_pcm_t* pcm, const Beep& beep, const std::string& device)
{
    const WaveSound& sound = *beep.sound;
    const snd_pcm_format_t format = formatOf(sound.encoding);
    const int result = insideAlsa([&] {
        return alsa_->pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels, sound.sampleRate, 1,
                                     kLatencyMicroseconds);
    });
    if (result < 0) {
        const char* formatName = alsa_->pcm_format_name(format);
        return RouteFailure{"form", deviceWords(device) + " cannot play " +
                                        (formatName ? formatName : "samples of no known format") + " at " +
                                        std::to_string(sound.sampleRate) + " Hz in " +
                                        std::to_string(sound.channels) + " channels (" + errorWords(result) + ")"};
    }

    const std::size_t frameBytes = sound.bytesPerFrame();
    const auto frames = static_cast<long>(sound.samples.size() / frameBytes);
    const long chunkFrames = std::max(1L, static_cast<long>(sound.sampleRate / kChunksPerSecond));
    long written = 0;
    Clock::time_point lastTaken = now_();
    while (written < frames) {
        // Opening, or a card slow to take the first chunk, may have taken
        // the time the beep had: then it is not heard at all.
        if (written == 0) {
            if (auto late = tooLate(beep)) {
                insideAlsa([&] { return alsa_->pcm_drop(pcm); });
                return late;
            }
        }
        if (cutOff()) {
            insideAlsa([&] { return alsa_->pcm_drop(pcm); });
            return std::nullopt;
        }
        const std::uint8_t* from = sound.samples.data() + static_cast<std::size_t>(written) * frameBytes;
        const auto count = static_cast<snd_pcm_uframes_t>(std::min(chunkFrames, frames - written));
        const snd_pcm_sframes_t taken = insideAlsa([&] { return alsa_->pcm_writei(pcm, from, count); });
        if (taken > 0) {
            if (written == 0)
                reportStarted(beep.number);
            written += taken;
            lastTaken = now_();
            continue;
        }
        if (taken == 0 || taken == -EAGAIN) {
            if (now_() - lastTaken > kStuckAfter)
                return RouteFailure{"stuck", deviceWords(device) + " took no sound for " +
                                                 millisecondsIn(now_() - lastTaken)};
            insideAlsa([&] { return alsa_->pcm_wait(pcm, kWaitMilliseconds); });
            continue;
        }
        // An underrun or a suspend: start the stream again where it stood.
        const int recovered = insideAlsa([&] { return alsa_->pcm_recover(pcm, static_cast<int>(taken), 1); });
        if (recovered < 0)
            return RouteFailure{"write", deviceWords(device) + " stopped taking the sound (" +
                                             errorWords(recovered) + ")"};
    }
    return letItEnd(pcm, beep, device);
}

// Lets what the card still holds be heard without blocking in a drain: the
// card drains on its own while the thread looks, a chunk's time at a time,
// for a newer beep that cuts it off.
std::optional<RouteFailure> AlsaPlayer::Worker::letItEnd(snd_pcm_t* pcm, const Beep& beep, const std::string& device)
{
    const int drained = insideAlsa([&] { return alsa_->pcm_drain(pcm); });
    if (drained == -EAGAIN) {
        const auto soundLength = std::chrono::microseconds(
            static_cast<long long>(beep.sound->samples.size() / beep.sound->bytesPerFrame()) * 1'000'000 /
            beep.sound->sampleRate);
        const Clock::time_point giveUpAt = now_() + soundLength + kDrainSlack;
        while (insideAlsa([&] { return alsa_->pcm_state(pcm); }) == SND_PCM_STATE_DRAINING) {
            if (waitForNewerBeep(kChunkTime) || now_() > giveUpAt) {
                insideAlsa([&] { return alsa_->pcm_drop(pcm); });
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    // An underrun at the end only means that everything was heard.
    if (drained < 0 && drained != -EPIPE)
        return RouteFailure{"drain", deviceWords(device) + " did not play the sound to its end (" +
                                         errorWords(drained) + ")"};
    return std::nullopt;
}

bool AlsaPlayer::Worker::waitForNewerBeep(std::chrono::microseconds most)
{
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, most, [this] { return newerBeepOrStop(); });
}

bool AlsaPlayer::Worker::cutOff()
{
    const std::lock_guard lock(mutex_);
    return newerBeepOrStop();
}

bool AlsaPlayer::Worker::newerBeepOrStop() const
{
    return stopping_ || waiting_;
}

std::optional<RouteFailure> AlsaPlayer::Worker::tooLate(const Beep& beep) const
{
    const Clock::duration late = now_() - beep.startBy;
    if (late <= Clock::duration::zero())
        return std::nullopt;
    return RouteFailure{"late", "the beep was dropped: it could only have started " + millisecondsIn(late) +
                                    " after its deadline"};
}

void AlsaPlayer::Worker::reportStarted(std::uint64_t beepNumber)
{
    const std::lock_guard lock(reporting_);
    if (!silenced_ && listener_.started)
        listener_.started(beepNumber);
}

void AlsaPlayer::Worker::reportFailed(std::uint64_t beepNumber, const RouteFailure& failure)
{
    const std::lock_guard lock(reporting_);
    if (!silenced_ && listener_.failed)
        listener_.failed(beepNumber, failure);
}

} // namespace mezamerun::sound
