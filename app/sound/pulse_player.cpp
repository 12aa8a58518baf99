#include "pulse_player.h"

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <utility>

namespace mezamerun::sound {
namespace {

constexpr const char* kApplicationName = "mezamerun";
constexpr const char* kThreadName = "mezamerun-sound";

using Proplist = std::unique_ptr<pa_proplist, decltype(&pa_proplist_free)>;

// Who is making the sound, and that it is an event: a desktop's sound policy
// treats event sounds apart from music and calls.
Proplist eventProperties()
{
    Proplist properties(pa_proplist_new(), &pa_proplist_free);
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ID, kApplicationName);
    pa_proplist_sets(properties.get(), PA_PROP_MEDIA_ROLE, "event");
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

// The operations sent here are never waited for: their answers come to a
// callback, or do not matter.
void letRun(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) { pa_threaded_mainloop_lock(mainloop_); }
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

void detach(pa_stream* stream)
{
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
}

} // namespace

PulsePlayer::PulsePlayer(Failure onFailure) : onFailure_(std::move(onFailure)) {}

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
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

void PulsePlayer::play(const std::string& cacheName, std::shared_ptr<const WaveSound> sound)
{
    if (!mainloop_ && !startThread()) {
        onFailure_("the sound thread could not start");
        return;
    }
    MainloopLock lock(mainloop_);
    ++latestRequest_;
    pending_ = Request{cacheName, std::move(sound)};
    const pa_context_state_t state = context_ ? pa_context_get_state(context_) : PA_CONTEXT_UNCONNECTED;
    if (state == PA_CONTEXT_READY) {
        stopPlaying();
        servePending();
    } else if (!context_ || !PA_CONTEXT_IS_GOOD(state)) {
        // Never connected, or the server went away since: try again now.
        dropUploads();
        dropContext();
        connect();
    }
    // Otherwise still connecting: the request is served once the connection is ready.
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
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_)
        return false;
    // Named before it starts: once started, the name goes to whichever
    // thread asks, and the program's own main thread would be renamed.
    pa_threaded_mainloop_set_name(mainloop_, kThreadName);
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
        return false;
    }
    return true;
}

void PulsePlayer::connect()
{
    const Proplist properties = eventProperties();
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), kApplicationName, properties.get());
    if (!context_) {
        failPending("no sound server can be reached (no memory for a connection)");
        return;
    }
    contextWasReady_ = false;
    pa_context_set_state_callback(context_, &PulsePlayer::onContextState, this);
    // No autospawn: a desktop without a sound server gets the bell at once,
    // not a server started behind its back.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        const std::string reason = lastError();
        dropContext();
        failPending("no sound server can be reached (" + reason + ")");
    }
}

void PulsePlayer::dropContext()
{
    if (!context_)
        return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    forgetConnection();
}

void PulsePlayer::dropUploads()
{
    for (auto& [name, upload] : uploads_) {
        detach(upload->stream);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(upload->stream)))
            pa_stream_disconnect(upload->stream);
        pa_stream_unref(upload->stream);
    }
    uploads_.clear();
}

// What the server knew of this program dies with the connection.
void PulsePlayer::forgetConnection()
{
    uploaded_.clear();
    playsAwaitingIndex_.clear();
    playing_ = kNoSinkInput;
}

void PulsePlayer::servePending()
{
    if (!pending_ || !context_ || pa_context_get_state(context_) != PA_CONTEXT_READY)
        return;
    if (uploaded_.contains(pending_->cacheName)) {
        const Request request = std::move(*pending_);
        pending_.reset();
        startPlay(request);
    } else if (!uploads_.contains(pending_->cacheName)) {
        startUpload(*pending_);
    }
}

void PulsePlayer::startUpload(const Request& request)
{
    const WaveSound& sound = *request.sound;
    const pa_sample_spec form{formatOf(sound.encoding), sound.sampleRate, static_cast<std::uint8_t>(sound.channels)};
    pa_channel_map channels;
    // WAV files order their channels as the extensible format lays them out.
    if (!pa_sample_spec_valid(&form) || !pa_channel_map_init_extend(&channels, sound.channels, PA_CHANNEL_MAP_WAVEEX)) {
        failPending("the sound server cannot take the form of the sound " + request.cacheName);
        return;
    }
    const Proplist properties = eventProperties();
    pa_stream* stream =
        pa_stream_new_with_proplist(context_, request.cacheName.c_str(), &form, &channels, properties.get());
    if (!stream) {
        failPending("the sound server did not take the sound " + request.cacheName + " (" + lastError() + ")");
        return;
    }
    auto upload = std::make_unique<Upload>(Upload{this, request, stream, 0});
    pa_stream_set_state_callback(stream, &PulsePlayer::onUploadState, upload.get());
    pa_stream_set_write_callback(stream, &PulsePlayer::onUploadWritable, upload.get());
    if (pa_stream_connect_upload(stream, sound.samples.size()) < 0) {
        const std::string reason = lastError();
        detach(stream);
        pa_stream_unref(stream);
        failPending("the sound server did not take the sound " + request.cacheName + " (" + reason + ")");
        return;
    }
    uploads_.emplace(request.cacheName, std::move(upload));
}

void PulsePlayer::onUploadWritable(pa_stream* stream, std::size_t bytes, void* upload)
{
    auto& state = *static_cast<Upload*>(upload);
    const std::vector<std::uint8_t>& samples = state.request.sound->samples;
    const std::size_t count = std::min(bytes, samples.size() - state.written);
    // Without a free callback the library copies what it is given.
    if (count > 0 && pa_stream_write(stream, samples.data() + state.written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        state.player->finishUpload(state.request.cacheName, "the sound server did not take the sound " +
                                                                state.request.cacheName + " (" +
                                                                state.player->lastError() + ")");
        return;
    }
    state.written += count;
    if (state.written == samples.size()) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_finish_upload(stream);
    }
}

void PulsePlayer::onUploadState(pa_stream* stream, void* upload)
{
    const auto& state = *static_cast<Upload*>(upload);
    PulsePlayer& player = *state.player;
    const std::string name = state.request.cacheName;
    switch (pa_stream_get_state(stream)) {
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
    const std::unique_ptr<Upload> upload = std::move(found->second);
    uploads_.erase(found);
    detach(upload->stream);
    if (failure && PA_STREAM_IS_GOOD(pa_stream_get_state(upload->stream)))
        pa_stream_disconnect(upload->stream);
    pa_stream_unref(upload->stream);
    if (failure) {
        if (pending_ && pending_->cacheName == cacheName)
            failPending(*failure);
        return;
    }
    uploaded_.insert(cacheName);
    servePending();
}

void PulsePlayer::startPlay(const Request& request)
{
    stopPlaying();
    const Proplist properties = eventProperties();
    pa_operation* operation =
        pa_context_play_sample_with_proplist(context_, request.cacheName.c_str(), nullptr, PA_VOLUME_INVALID,
                                             properties.get(), &PulsePlayer::onPlayStarted, this);
    if (!operation) {
        onFailure_("the sound server did not play the sound " + request.cacheName + " (" + lastError() + ")");
        return;
    }
    pa_operation_unref(operation);
    playsAwaitingIndex_.emplace_back(latestRequest_, request.cacheName);
}

// The server answers the plays in the order they were asked. A play that a
// newer one has overtaken meanwhile is ended as soon as it is known.
void PulsePlayer::onPlayStarted(pa_context* context, std::uint32_t sinkInput, void* player)
{
    auto& self = *static_cast<PulsePlayer*>(player);
    if (self.playsAwaitingIndex_.empty())
        return;
    const auto [request, name] = std::move(self.playsAwaitingIndex_.front());
    self.playsAwaitingIndex_.pop_front();
    const bool overtaken = request != self.latestRequest_;
    if (sinkInput == kNoSinkInput) {
        if (!overtaken)
            self.onFailure_("the sound server did not play the sound " + name + " (" + self.lastError() + ")");
    } else if (overtaken) {
        letRun(pa_context_kill_sink_input(context, sinkInput, nullptr, nullptr));
    } else {
        self.playing_ = sinkInput;
    }
}

// Ending a play that has already ended on its own only earns a refusal.
void PulsePlayer::stopPlaying()
{
    if (playing_ != kNoSinkInput && context_ && pa_context_get_state(context_) == PA_CONTEXT_READY)
        letRun(pa_context_kill_sink_input(context_, playing_, nullptr, nullptr));
    playing_ = kNoSinkInput;
}

void PulsePlayer::failPending(const std::string& reason)
{
    if (!pending_)
        return;
    pending_.reset();
    onFailure_(reason);
}

std::string PulsePlayer::lastError() const
{
    return context_ ? pa_strerror(pa_context_errno(context_)) : "no connection";
}

void PulsePlayer::onContextState(pa_context* context, void* player)
{
    auto& self = *static_cast<PulsePlayer*>(player);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self.contextWasReady_ = true;
        self.servePending();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        // The context itself is dropped at the next play, outside its own callback.
        const std::string reason = pa_strerror(pa_context_errno(context));
        const std::string failure = self.contextWasReady_ ? "the sound server went away (" + reason + ")"
                                                          : "no sound server can be reached (" + reason + ")";
        // A play sent just before the server went away never gets its answer.
        const bool latestPlayLost =
            !self.playsAwaitingIndex_.empty() && self.playsAwaitingIndex_.back().first == self.latestRequest_;
        self.dropUploads();
        self.forgetConnection();
        if (self.pending_)
            self.failPending(failure);
        else if (latestPlayLost)
            self.onFailure_(failure);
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
