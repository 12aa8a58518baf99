#include "pulse_player.h"

#include "core/application_title.h"

#include "pulse_calls.h"
#include "pulse_connection.h"

#include <cstdio>
#include <utility>

namespace mezamerun::sound {
namespace {

constexpr const char* kThreadName = "mezamerun-sound";
// The desktop entry's name: the mixer finds the program's icon under it.
constexpr const char* kApplicationId = "io.github.mezamerun.Mezamerun";

using Proplist = std::unique_ptr<pa_proplist, decltype(PulseCalls::proplist_free)>;

// Who is making the sound, so that the desktop's mixer shows it under the
// program's name and icon, and that it is an alarm. Not an event: the
// server would give it the saved volume of the desktop's alert sounds,
// which many users turn off, and a sample played with no role of its own
// is taken for an event.
Proplist alarmProperties()
{
    Proplist properties(pulse().proplist_new(), pulse().proplist_free);
    pulse().proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, core::kApplicationTitle);
    pulse().proplist_sets(properties.get(), PA_PROP_APPLICATION_ID, kApplicationId);
    pulse().proplist_sets(properties.get(), PA_PROP_APPLICATION_ICON_NAME, kApplicationId);
    pulse().proplist_sets(properties.get(), PA_PROP_MEDIA_ROLE, "alarm");
    return properties;
}

pa_sample_format_t formatOf(SampleEncoding encoding)
{
    switch (encoding) {
    case SampleEncoding::Unsigned8: return PA_SAMPLE_U8;
    case SampleEncoding::Signed16: return PA_SAMPLE_S16LE;
    case SampleEncoding::Signed24: return PA_SAMPLE_S24LE;
    case SampleEncoding::Signed32: return PA_SAMPLE_S32LE;
    case SampleEncoding::Float32: return PA_SAMPLE_FLOAT32LE;
    case SampleEncoding::ALaw: return PA_SAMPLE_ALAW;
    case SampleEncoding::MuLaw: return PA_SAMPLE_ULAW;
    }
    return PA_SAMPLE_INVALID;
}

// For operations whose answer comes to a callback, or does not matter: the
// reference to the operation itself is not needed.
void releaseOperation(pa_operation* operation)
{
    if (operation)
        pulse().operation_unref(operation);
}

void clearStreamCallbacks(pa_stream* stream)
{
    pulse().stream_set_state_callback(stream, nullptr, nullptr);
    pulse().stream_set_write_callback(stream, nullptr, nullptr);
}

// One text for every beep turned down while the server is silent, so that
// the silence is reported once.
const std::string kNoAnswer = "the sound server does not answer";

bool tooLateToStart(const Beep& beep)
{
    return std::chrono::steady_clock::now() - beep.askedAt > kLatestStart;
}

} // namespace

PulsePlayer::PulsePlayer(Failed onFailure) : onFailure_(std::move(onFailure)) {}

// The context goes before the mainloop that runs it, and both before the
// program ends, so that the library leaves nothing allocated behind.
PulsePlayer::~PulsePlayer()
{
    if (!mainloop_)
        return;
    {
        MainloopLock lock(mainloop_);
        dropUploads();
        dropContext();
    }
    pulse().threaded_mainloop_stop(mainloop_);
    pulse().threaded_mainloop_free(mainloop_);
}

std::optional<std::string> PulsePlayer::play(const Beep& beep)
{
    if (!mainloop_) {
        std::string whyNot;
        if (!loadPulse(&whyNot))
            return "the sound server's library cannot be loaded (" + whyNot + ")";
        if (!startThread())
            return "the sound thread could not start";
    }
    MainloopLock lock(mainloop_);
    // The library may call back at once, from inside a request: what fails
    // that soon is this beep's refusal, not a failure to report.
    insidePlay_ = true;
    std::optional<std::string> refusal = offer(beep);
    insidePlay_ = false;
    if (!refusal)
        refusal = std::exchange(failureInsidePlay_, std::nullopt);
    failureInsidePlay_.reset();
    return refusal;
}

std::optional<std::string> PulsePlayer::offer(const Beep& beep)
{
    lastBeep_ = beep;
    const pa_context_state_t state = context_ ? pulse().context_get_state(context_) : PA_CONTEXT_UNCONNECTED;
    if (!context_ || !PA_CONTEXT_IS_GOOD(state)) {
        // Never connected, or the connection is gone: connect again. After a
        // deadline passed, the new connection only finds out whether the
        // server is back; this beep cannot wait for that.
        dropUploads();
        dropContext();
        if (!stalled_)
            pending_ = beep;
        connect();
        if (!context_) {
            pending_.reset();
            return "no sound server can be reached (" + lastError() + ")";
        }
        return stalled_ ? std::optional<std::string>(kNoAnswer) : std::nullopt;
    }
    if (stalled_ || awaitingServer())
        return kNoAnswer;
    if (uploaded_.contains(beep.cacheName))
        startPlay(beep);
    else {
        pending_ = beep;
        startUpload(beep);
    }
    return std::nullopt;
}

std::size_t PulsePlayer::openUploads() const
{
    if (!mainloop_)
        return 0;
    MainloopLock lock(mainloop_);
    return uploads_.size();
}

bool PulsePlayer::startThread()
{
    mainloop_ = pulse().threaded_mainloop_new();
    if (!mainloop_)
        return false;
    // Named before it starts: once started, the name goes to whichever
    // thread asks, and the program's own main thread would be renamed.
    pulse().threaded_mainloop_set_name(mainloop_, kThreadName);
    if (pulse().threaded_mainloop_start(mainloop_) < 0) {
        pulse().threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
        return false;
    }
    return true;
}

void PulsePlayer::connect()
{
    const Proplist properties = alarmProperties();
    context_ = pulse().context_new_with_proplist(pulse().threaded_mainloop_get_api(mainloop_), core::kApplicationTitle,
                                            properties.get());
    if (!context_)
        return;
    contextWasReady_ = false;
    pulse().context_set_state_callback(context_, &PulsePlayer::onContextState, this);
    // No autospawn: a desktop without a sound server gets the next route at
    // once, not a server started behind its back.
    if (pulse().context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        lastConnectError_ = pulse().strerror(pulse().context_errno(context_));
        dropContext();
        return;
    }
    armDeadline();
}

void PulsePlayer::dropContext()
{
    freeDeadline();
    if (!context_)
        return;
    closeConnection(context_);
    forgetConnection();
}

void PulsePlayer::dropUploads()
{
    for (auto& [name, upload] : uploads_) {
        clearStreamCallbacks(upload->stream);
        if (PA_STREAM_IS_GOOD(pulse().stream_get_state(upload->stream)))
            pulse().stream_disconnect(upload->stream);
        pulse().stream_unref(upload->stream);
    }
    uploads_.clear();
}

// What the server knew of this program dies with the connection.
void PulsePlayer::forgetConnection()
{
    uploaded_.clear();
    playAsked_.reset();
    playing_ = kNoSinkInput;
}

// Something sent to the server that it has not answered yet.
bool PulsePlayer::awaitingServer() const
{
    const bool connecting = context_ && pulse().context_get_state(context_) != PA_CONTEXT_READY;
    return connecting || !uploads_.empty() || playAsked_.has_value();
}

void PulsePlayer::armDeadline()
{
    if (!context_)
        return;
    const pa_usec_t when = pulse().rtclock_now() + static_cast<pa_usec_t>(
                                                  std::chrono::microseconds(kAnswerDeadline).count());
    if (deadline_)
        pulse().context_rttime_restart(context_, deadline_, when);
    else
        deadline_ = pulse().context_rttime_new(context_, when, [](pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                                             void* player) { onDeadline(player); },
                                          this);
}

void PulsePlayer::disarmDeadlineWhenIdle()
{
    if (!awaitingServer())
        freeDeadline();
}

void PulsePlayer::freeDeadline()
{
    if (!deadline_)
        return;
    pa_mainloop_api* api = pulse().threaded_mainloop_get_api(mainloop_);
    api->time_free(deadline_);
    deadline_ = nullptr;
}

// The server has not answered in time. Beeps go elsewhere until it does.
// A connection it never finished setting up is given up; a connection that
// was working is kept, so that its answer, whenever it comes, says the
// server is back, and the play it answers is ended at once rather than
// heard out of time.
void PulsePlayer::onDeadline(void* player)
{
    auto& self = *static_cast<PulsePlayer*>(player);
    self.stalled_ = true;
    self.freeDeadline();
    const std::optional<Beep> unanswered = self.pending_ ? self.pending_ : self.playAsked_;
    self.pending_.reset();
    if (self.context_ && pulse().context_get_state(self.context_) != PA_CONTEXT_READY) {
        self.dropUploads();
        self.dropContext();
    }
    self.fail(unanswered ? unanswered->number : 0, kNoAnswer);
}

void PulsePlayer::servePending()
{
    if (!pending_ || !context_ || pulse().context_get_state(context_) != PA_CONTEXT_READY)
        return;
    if (tooLateToStart(*pending_)) {
        failPending("the sound server took too long to start the sound " + pending_->cacheName);
        return;
    }
    if (uploaded_.contains(pending_->cacheName)) {
        const Beep beep = std::move(*pending_);
        pending_.reset();
        startPlay(beep);
    } else if (!uploads_.contains(pending_->cacheName)) {
        startUpload(*pending_);
    }
}

void PulsePlayer::startUpload(const Beep& beep)
{
    const WaveSound& sound = *beep.sound;
    const pa_sample_spec form{formatOf(sound.encoding), sound.sampleRate, static_cast<std::uint8_t>(sound.channels)};
    pa_channel_map channels;
    // WAV files order their channels as the extensible format lays them out.
    if (!pulse().sample_spec_valid(&form) || !pulse().channel_map_init_extend(&channels, sound.channels, PA_CHANNEL_MAP_WAVEEX)) {
        failPending("the sound server cannot take the form of the sound " + beep.cacheName);
        return;
    }
    const Proplist properties = alarmProperties();
    pa_stream* stream = pulse().stream_new_with_proplist(context_, beep.cacheName.c_str(), &form, &channels,
                                                    properties.get());
    if (!stream) {
        failPending("the sound server did not take the sound " + beep.cacheName + " (" + lastError() + ")");
        return;
    }
    auto upload = std::make_unique<Upload>(Upload{this, beep, stream, 0});
    pulse().stream_set_state_callback(stream, &PulsePlayer::onUploadState, upload.get());
    pulse().stream_set_write_callback(stream, &PulsePlayer::onUploadWritable, upload.get());
    if (pulse().stream_connect_upload(stream, sound.samples.size()) < 0) {
        const std::string reason = lastError();
        clearStreamCallbacks(stream);
        pulse().stream_unref(stream);
        failPending("the sound server did not take the sound " + beep.cacheName + " (" + reason + ")");
        return;
    }
    uploads_.emplace(beep.cacheName, std::move(upload));
    armDeadline();
}

void PulsePlayer::onUploadWritable(pa_stream* stream, std::size_t bytes, void* upload)
{
    auto& state = *static_cast<Upload*>(upload);
    const std::vector<std::uint8_t>& samples = state.beep.sound->samples;
    const std::size_t count = std::min(bytes, samples.size() - state.written);
    // Without a free callback the library copies what it is given.
    if (count > 0 && pulse().stream_write(stream, samples.data() + state.written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        state.player->finishUpload(state.beep.cacheName, "the sound server did not take the sound " +
                                                             state.beep.cacheName + " (" +
                                                             state.player->lastError() + ")");
        return;
    }
    state.written += count;
    if (state.written == samples.size()) {
        pulse().stream_set_write_callback(stream, nullptr, nullptr);
        pulse().stream_finish_upload(stream);
    }
}

void PulsePlayer::onUploadState(pa_stream* stream, void* upload)
{
    const auto& state = *static_cast<Upload*>(upload);
    PulsePlayer& player = *state.player;
    const std::string name = state.beep.cacheName;
    switch (pulse().stream_get_state(stream)) {
    case PA_STREAM_TERMINATED: player.finishUpload(name, std::nullopt); break;
    case PA_STREAM_FAILED:
        player.finishUpload(name, "the sound server did not take the sound " + name + " (" + player.lastError() + ")");
        break;
    default: break;
    }
}

// Closes the upload's stream, which may be the one whose callback is running:
// the library holds a reference of its own until the callback returns.
void PulsePlayer::finishUpload(const std::string& cacheName, const std::optional<std::string>& failure)
{
    auto found = uploads_.find(cacheName);
    if (found == uploads_.end())
        return;
    stalled_ = false; // the server answers again
    const std::unique_ptr<Upload> upload = std::move(found->second);
    uploads_.erase(found);
    clearStreamCallbacks(upload->stream);
    if (failure && PA_STREAM_IS_GOOD(pulse().stream_get_state(upload->stream)))
        pulse().stream_disconnect(upload->stream);
    pulse().stream_unref(upload->stream);
    disarmDeadlineWhenIdle();
    if (failure) {
        if (pending_ && pending_->cacheName == cacheName)
            failPending(*failure);
        return;
    }
    uploaded_.insert(cacheName);
    servePending();
}

void PulsePlayer::startPlay(const Beep& beep)
{
    stopPlaying();
    const Proplist properties = alarmProperties();
    pa_operation* operation =
        pulse().context_play_sample_with_proplist(context_, beep.cacheName.c_str(), nullptr, PA_VOLUME_INVALID,
                                             properties.get(), &PulsePlayer::onPlayStarted, this);
    if (!operation) {
        fail(beep.number, "the sound server did not play the sound " + beep.cacheName + " (" + lastError() + ")");
        return;
    }
    pulse().operation_unref(operation);
    playAsked_ = beep;
    armDeadline();
}

void PulsePlayer::onPlayStarted(pa_context* context, std::uint32_t sinkInput, void* player)
{
    auto& self = *static_cast<PulsePlayer*>(player);
    if (!self.playAsked_)
        return;
    const Beep beep = std::move(*self.playAsked_);
    self.playAsked_.reset();
    self.disarmDeadlineWhenIdle();
    if (std::exchange(self.stalled_, false)) {
        // Answered after its deadline: the beep is long past.
        if (sinkInput != kNoSinkInput)
            releaseOperation(pulse().context_kill_sink_input(context, sinkInput, nullptr, nullptr));
        return;
    }
    if (sinkInput != kNoSinkInput) {
        self.playing_ = sinkInput;
        return;
    }
    // Most often the sound is no longer in the cache (removed by hand, or by
    // a server that keeps it only so long): it is uploaded again next time.
    self.uploaded_.erase(beep.cacheName);
    self.fail(beep.number, "the sound server did not play the sound " + beep.cacheName + " (" +
                                     self.lastError() + ")");
}

// Ending a play that has already ended on its own only earns a refusal.
void PulsePlayer::stopPlaying()
{
    if (playing_ != kNoSinkInput && context_ && pulse().context_get_state(context_) == PA_CONTEXT_READY)
        releaseOperation(pulse().context_kill_sink_input(context_, playing_, nullptr, nullptr));
    playing_ = kNoSinkInput;
}

void PulsePlayer::failPending(const std::string& reason)
{
    if (!pending_)
        return;
    const std::uint64_t number = pending_->number;
    pending_.reset();
    fail(number, reason);
}

void PulsePlayer::fail(std::uint64_t beepNumber, const std::string& reason)
{
    if (insidePlay_)
        failureInsidePlay_ = reason;
    else
        onFailure_(beepNumber, reason);
}

std::string PulsePlayer::lastError() const
{
    if (context_)
        return pulse().strerror(pulse().context_errno(context_));
    return lastConnectError_.empty() ? "no connection" : lastConnectError_;
}

void PulsePlayer::onContextState(pa_context* context, void* player)
{
    auto& self = *static_cast<PulsePlayer*>(player);
    switch (pulse().context_get_state(context)) {
    case PA_CONTEXT_READY:
        self.contextWasReady_ = true;
        self.stalled_ = false;
        self.disarmDeadlineWhenIdle();
        if (self.pending_)
            self.servePending();
        else if (self.lastBeep_ && !self.uploaded_.contains(self.lastBeep_->cacheName))
            // Back after a stall: the beep is put in the cache now, so that the
            // next one plays from the server again.
            self.startUpload(*self.lastBeep_);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // The context itself is dropped at the next play, outside its own callback.
        const std::string reason = pulse().strerror(pulse().context_errno(context));
        const std::string failure = self.contextWasReady_ ? "the sound server went away (" + reason + ")"
                                                          : "no sound server can be reached (" + reason + ")";
        // A play sent just before the server went away never gets its answer.
        const std::optional<Beep> lost = self.pending_ ? self.pending_ : self.playAsked_;
        self.pending_.reset();
        self.dropUploads();
        self.forgetConnection();
        self.freeDeadline();
        if (lost)
            self.fail(lost->number, failure);
        break;
    }
    default: break;
    }
}

std::string sampleCacheName(std::string_view soundName, const WaveSound& sound)
{
    // FNV-1a over the form and the samples: stable across runs and machines.
    std::uint64_t hash = 0xcbf29ce484222325u;
    const auto mix = [&hash](std::uint64_t byte) {
        hash ^= byte;
        hash *= 0x100000001b3u;
    };
    const auto mixNumber = [&mix](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            mix((value >> (8 * i)) & 0xFFu);
    };
    mixNumber(static_cast<std::uint64_t>(sound.encoding), 1);
    mixNumber(sound.sampleRate, 4);
    mixNumber(sound.channels, 2);
    for (const std::uint8_t byte : sound.samples)
        mix(byte);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return "mezamerun-" + std::string(soundName) + "-" + digits;
}

} // namespace mezamerun::sound
