#include "alsa_player.h"

#include "alsa_calls.h"

#include <cstdarg>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace mezamerun::sound {
namespace {

constexpr const char* kThreadName = "mezamerun-alsa";

// What the card may hold ahead of what is heard, and how much is written at a
// time: a newer beep is noticed between two chunks.
constexpr unsigned kLatencyMicroseconds = 100'000;
constexpr unsigned kChunksPerSecond = 50;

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

// The library would print its own complaints on the program's standard error
// at every beep; the reasons reported carry what matters.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, va_list) {}

} // namespace

AlsaPlayer::AlsaPlayer(Failed onFailed, std::string device, Now now)
    : onFailed_(std::move(onFailed)), device_(std::move(device)),
      now_(now ? std::move(now) : Now([] { return Clock::now(); }))
{
}

AlsaPlayer::~AlsaPlayer()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    if (worker_.joinable())
        worker_.join();
}

std::optional<std::string> AlsaPlayer::play(const Beep& beep)
{
    if (!beep.sound || beep.sound->bytesPerFrame() == 0 || beep.sound->samples.empty())
        return "there is no sound to play";
    const std::lock_guard lock(mutex_);
    if (inAlsaSince_) {
        const Clock::duration stuck = now_() - *inAlsaSince_;
        if (stuck > kStuckAfter)
            return "the sound card does not answer (" + deviceWords() + " has been busy for " +
                   millisecondsIn(stuck) + ")";
    }
    if (!alsa_) {
        std::string whyNot;
        alsa_ = loadAlsa(&whyNot);
        if (!alsa_)
            return "the sound card's library cannot be loaded (" + whyNot + ")";
    }
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread(&AlsaPlayer::run, this);
        } catch (const std::system_error& error) {
            return std::string("the sound thread could not start (") + error.what() + ")";
        }
    }
    // A beep still waiting for the worker gives way to the newer one.
    waiting_ = beep;
    wake_.notify_one();
    return std::nullopt;
}

void AlsaPlayer::run()
{
    pthread_setname_np(pthread_self(), kThreadName);
    alsa_->lib_error_set_local(&ignoreAlsaMessage);
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return newerBeepOrStop(); });
        if (stopping_)
            return;
        const Beep beep = std::move(*waiting_);
        waiting_.reset();
        lock.unlock();
        playBeep(beep);
        lock.lock();
    }
}

template <typename Call>
auto AlsaPlayer::insideAlsa(Call call)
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

void AlsaPlayer::playBeep(const Beep& beep)
{
    if (const auto late = tooLate(beep)) {
        onFailed_(beep.number, *late);
        return;
    }
    snd_pcm_t* pcm = nullptr;
    // Not blocking in the open: a card held by another program answers
    // "busy" at once instead of hanging until it is free.
    const int opened = insideAlsa(
        [&] { return alsa_->pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); });
    if (opened < 0) {
        onFailed_(beep.number, deviceWords() + " cannot be opened (" + errorWords(opened) + ")");
        return;
    }
    const std::optional<std::string> failure = feed(pcm, beep);
    insideAlsa([&] { return alsa_->pcm_close(pcm); });
    if (failure)
        onFailed_(beep.number, *failure);
}

// Writes the beep in short chunks, stopping as soon as a newer beep waits.
std::optional<std::string> AlsaPlayer::feed(snd_pcm_t* pcm, const Beep& beep)
{
    const WaveSound& sound = *beep.sound;
    const snd_pcm_format_t format = formatOf(sound.encoding);
    int result = insideAlsa([&] { return alsa_->pcm_nonblock(pcm, 0); });
    if (result >= 0) {
        result = insideAlsa([&] {
            return alsa_->pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels, sound.sampleRate,
                                      1, kLatencyMicroseconds);
        });
    }
    if (result < 0) {
        const char* formatName = alsa_->pcm_format_name(format);
        return deviceWords() + " cannot play " + (formatName ? formatName : "samples of no known format") + " at " +
               std::to_string(sound.sampleRate) + " Hz in " + std::to_string(sound.channels) + " channels (" +
               errorWords(result) + ")";
    }
    // Opening may have taken the time the beep had.
    if (auto late = tooLate(beep))
        return late;

    const std::size_t frameBytes = sound.bytesPerFrame();
    const auto frames = static_cast<long>(sound.samples.size() / frameBytes);
    const long chunkFrames = std::max(1L, static_cast<long>(sound.sampleRate / kChunksPerSecond));
    long written = 0;
    while (written < frames) {
        if (cutOff()) {
            insideAlsa([&] { return alsa_->pcm_drop(pcm); });
            return std::nullopt;
        }
        const std::uint8_t* from = sound.samples.data() + static_cast<std::size_t>(written) * frameBytes;
        const auto count = static_cast<snd_pcm_uframes_t>(std::min(chunkFrames, frames - written));
        const snd_pcm_sframes_t taken = insideAlsa([&] { return alsa_->pcm_writei(pcm, from, count); });
        if (taken >= 0) {
            written += taken;
            continue;
        }
        // An underrun or a suspend: start the stream again where it stood.
        const int recovered = insideAlsa([&] { return alsa_->pcm_recover(pcm, static_cast<int>(taken), 1); });
        if (recovered < 0)
            return deviceWords() + " stopped taking the sound (" + errorWords(recovered) + ")";
    }
    return waitForTheEnd(pcm, chunkFrames);
}

// Lets what the card still holds be heard, a chunk's time at a time, so that a
// newer beep can still cut it off; then drains the rest, at most a chunk.
std::optional<std::string> AlsaPlayer::waitForTheEnd(snd_pcm_t* pcm, long chunkFrames)
{
    const auto chunkTime = std::chrono::microseconds(1'000'000 / kChunksPerSecond);
    while (alsa_->pcm_state(pcm) == SND_PCM_STATE_RUNNING) {
        snd_pcm_sframes_t delay = 0;
        if (insideAlsa([&] { return alsa_->pcm_delay(pcm, &delay); }) < 0 || delay <= chunkFrames)
            break;
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, chunkTime, [this] { return newerBeepOrStop(); })) {
            lock.unlock();
            insideAlsa([&] { return alsa_->pcm_drop(pcm); });
            return std::nullopt;
        }
    }
    const int drained = insideAlsa([&] { return alsa_->pcm_drain(pcm); });
    // An underrun at the end only means that everything was heard.
    if (drained < 0 && drained != -EPIPE)
        return deviceWords() + " did not play the sound to its end (" + errorWords(drained) + ")";
    return std::nullopt;
}

bool AlsaPlayer::cutOff()
{
    const std::lock_guard lock(mutex_);
    return newerBeepOrStop();
}

bool AlsaPlayer::newerBeepOrStop() const
{
    return stopping_ || waiting_;
}

std::optional<std::string> AlsaPlayer::tooLate(const Beep& beep) const
{
    const Clock::duration age = now_() - beep.askedAt;
    if (age <= kLatestStart)
        return std::nullopt;
    return "the beep was dropped: it could only have started " + millisecondsIn(age) + " after it was asked";
}

std::string AlsaPlayer::errorWords(long error) const
{
    return alsa_->strerror(static_cast<int>(error));
}

std::string AlsaPlayer::deviceWords() const
{
    return device_ == "default" ? "ALSA's default device" : "ALSA's device \"" + device_ + "\"";
}

} // namespace mezamerun::sound
