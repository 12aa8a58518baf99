#include "pulse_beeps.h"

#include "core/application_title.h"

#include "pulse_calls.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace mezamerun::sound {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kNoSinkInput = 0xFFFFFFFFu;

using Proplist = std::unique_ptr<pa_proplist, decltype(PulseCalls::proplist_free)>;

// Each play is an alarm, as the connection is: not an event, which the
// server would give the saved volume of the desktop's alert sounds.
Proplist alarmPlayProperties()
{
    Proplist properties(pulse().proplist_new(), pulse().proplist_free);
    pulse().proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, core::kApplicationTitle);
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

void clearStreamCallbacks(pa_stream* stream)
{
    pulse().stream_set_state_callback(stream, nullptr, nullptr);
    pulse().stream_set_write_callback(stream, nullptr, nullptr);
}

Clock::duration lengthOf(const WaveSound& sound)
{
    const std::size_t frameBytes = sound.bytesPerFrame();
    if (frameBytes == 0 || sound.sampleRate == 0)
        return {};
    const auto frames = static_cast<long long>(sound.samples.size() / frameBytes);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(frames * 1'000'000 / sound.sampleRate));
}

const RouteFailure kNoAnswer{"no-answer", "the sound server does not answer"};

} // namespace

PulseBeeps::PulseBeeps(std::shared_ptr<PulseSession> session, Listener listener)
    : session_(std::move(session)), listener_(std::move(listener))
{
    session_->join(this);
}

PulseBeeps::~PulseBeeps()
{
    session_->leave(this);
    if (!session_->mainloop())
        return;
    SessionLock lock(*session_);
    session_->cancel(lateCheck_);
    dropUploads();
}

// Hands the beep to the session's thread, which does the rest: the caller
// never waits for that thread's lock, nor wakes it more than once. What can
// be told at once, a server that does not answer, is a refusal; the rest
// comes back through the listener.
std::optional<RouteFailure> PulseBeeps::play(const Beep& beep)
{
    if (const auto whyNot = session_->start())
        return RouteFailure{"library", *whyNot};
    if (session_->stalled() || awaitingPlays_)
        return kNoAnswer;
    session_->post(this, [this, beep] { take(beep); });
    return std::nullopt;
}

void PulseBeeps::take(const Beep& beep)
{
    if (session_->stalled() || (plays_ && plays_->unanswered > 0)) {
        fail(beep.number, kNoAnswer);
        return;
    }
    // A beep still waiting for its upload gives way to the newer one.
    pending_ = beep;
    session_->cancel(lateCheck_);
    lateCheck_ = session_->at(beep.startBy, [this, number = beep.number] { lateFor(number); });
    if (!session_->ready() && !session_->hasConnection()) {
        failPending({"no-server", session_->lastFailure()});
        return;
    }
    serve();
}

std::size_t PulseBeeps::openUploads() const
{
    if (!session_->mainloop())
        return 0;
    SessionLock lock(*session_);
    return uploads_.size();
}

// Moves the waiting beep on as far as it can go now: uploaded, then played
// once the outputs to play it on are known.
void PulseBeeps::serve()
{
    if (!pending_)
        return;
    pa_context* context = session_->ready();
    if (!context)
        return;
    if (Clock::now() > pending_->startBy) {
        failPending({"late", "the sound server took too long to start the sound " + pending_->cacheName});
        return;
    }
    if (!uploaded_.contains(pending_->cacheName)) {
        if (!uploads_.contains(pending_->cacheName))
            startUpload(*pending_);
        return;
    }
    // The first beep of a ring waits for the outputs, and so for their
    // raise, which goes out ahead of it.
    if (session_->everyOutput() && !session_->outputsReady()) {
        // While they are raised, the end of the raise serves it.
        if (!session_->sinksKnown())
            session_->readOutputs();
        return;
    }
    const Beep beep = std::move(*pending_);
    pending_.reset();
    startPlays(beep);
}

void PulseBeeps::startUpload(const Beep& beep)
{
    const WaveSound& sound = *beep.sound;
    const pa_sample_spec form{formatOf(sound.encoding), sound.sampleRate, static_cast<std::uint8_t>(sound.channels)};
    pa_channel_map channels;
    // WAV files order their channels as the extensible format lays them out.
    if (!pulse().sample_spec_valid(&form) ||
        !pulse().channel_map_init_extend(&channels, sound.channels, PA_CHANNEL_MAP_WAVEEX)) {
        failPending({"form", "the sound server cannot take the form of the sound " + beep.cacheName});
        return;
    }
    pa_context* context = session_->ready();
    const Proplist properties = alarmPlayProperties();
    pa_stream* stream =
        pulse().stream_new_with_proplist(context, beep.cacheName.c_str(), &form, &channels, properties.get());
    if (!stream) {
        failPending({"upload", "the sound server did not take the sound " + beep.cacheName + " (" +
                                   session_->lastError() + ")"});
        return;
    }
    auto upload = std::make_unique<Upload>(Upload{this, beep, stream, 0, 0});
    pulse().stream_set_state_callback(stream, &PulseBeeps::onUploadState, upload.get());
    pulse().stream_set_write_callback(stream, &PulseBeeps::onUploadWritable, upload.get());
    if (pulse().stream_connect_upload(stream, sound.samples.size()) < 0) {
        const std::string reason = session_->lastError();
        clearStreamCallbacks(stream);
        pulse().stream_unref(stream);
        failPending({"upload", "the sound server did not take the sound " + beep.cacheName + " (" + reason + ")"});
        return;
    }
    upload->expected = session_->expect();
    uploads_.emplace(beep.cacheName, std::move(upload));
}

void PulseBeeps::onUploadWritable(pa_stream* stream, std::size_t bytes, void* upload)
{
    auto& state = *static_cast<Upload*>(upload);
    const std::vector<std::uint8_t>& samples = state.beep.sound->samples;
    const std::size_t count = std::min(bytes, samples.size() - state.written);
    // Without a free callback the library copies what it is given.
    if (count > 0 &&
        pulse().stream_write(stream, samples.data() + state.written, count, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        state.beeps->finishUpload(state.beep.cacheName, "the sound server did not take the sound " +
                                                            state.beep.cacheName + " (" +
                                                            state.beeps->session_->lastError() + ")");
        return;
    }
    state.written += count;
    if (state.written == samples.size()) {
        pulse().stream_set_write_callback(stream, nullptr, nullptr);
        pulse().stream_finish_upload(stream);
    }
}

void PulseBeeps::onUploadState(pa_stream* stream, void* upload)
{
    const auto& state = *static_cast<Upload*>(upload);
    PulseBeeps& beeps = *state.beeps;
    const std::string name = state.beep.cacheName;
    switch (pulse().stream_get_state(stream)) {
    case PA_STREAM_TERMINATED: beeps.finishUpload(name, std::nullopt); break;
    case PA_STREAM_FAILED:
        beeps.finishUpload(name, "the sound server did not take the sound " + name + " (" +
                                     beeps.session_->lastError() + ")");
        break;
    default: break;
    }
}

// Closes the upload's stream, which may be the one whose callback is running:
// the library holds a reference of its own until the callback returns.
void PulseBeeps::finishUpload(const std::string& cacheName, const std::optional<std::string>& failure)
{
    auto found = uploads_.find(cacheName);
    if (found == uploads_.end())
        return;
    const std::unique_ptr<Upload> upload = std::move(found->second);
    uploads_.erase(found);
    session_->arrived(upload->expected);
    clearStreamCallbacks(upload->stream);
    if (failure && PA_STREAM_IS_GOOD(pulse().stream_get_state(upload->stream)))
        pulse().stream_disconnect(upload->stream);
    pulse().stream_unref(upload->stream);
    if (failure) {
        if (pending_ && pending_->cacheName == cacheName)
            failPending({"upload", *failure});
        return;
    }
    uploaded_.insert(cacheName);
    serve();
}

void PulseBeeps::dropUploads()
{
    for (auto& [name, upload] : uploads_) {
        clearStreamCallbacks(upload->stream);
        if (PA_STREAM_IS_GOOD(pulse().stream_get_state(upload->stream)))
            pulse().stream_disconnect(upload->stream);
        pulse().stream_unref(upload->stream);
        session_->arrived(upload->expected);
    }
    uploads_.clear();
}

// One play per output while the alarm rings, else one on the default output.
void PulseBeeps::startPlays(const Beep& beep)
{
    stopPlaying();
    std::vector<std::string> outputs;
    if (session_->everyOutput()) {
        for (const PulseSession::Sink& sink : session_->sinks())
            outputs.push_back(sink.name);
    }
    const Proplist properties = alarmPlayProperties();
    plays_ = Plays{beep, 0, false, false, false, {}};
    const auto playOn = [&](const char* output) {
        const auto request = [&](pa_context* context, PulseSession::IndexCallback answer, void* pending) {
            return pulse().context_play_sample_with_proplist(context, beep.cacheName.c_str(), output,
                                                             PA_VOLUME_INVALID, properties.get(), answer, pending);
        };
        if (session_->send(this, request, [this](std::uint32_t sinkInput) { answered(sinkInput); }))
            ++plays_->unanswered;
    };
    for (const std::string& output : outputs)
        playOn(output.c_str());
    if (outputs.empty())
        playOn(nullptr);
    // Read again behind the plays, for the raise and the next beep: an
    // output that came or went meanwhile is followed within a beep, and the
    // answers come back together, waking the session's thread once.
    if (session_->everyOutput())
        session_->readOutputs();
    noteAwaiting();
    if (plays_->unanswered == 0) {
        plays_.reset();
        session_->cancel(lateCheck_);
        fail(beep.number, {"play", "the sound server did not play the sound " + beep.cacheName + " (" +
                                       session_->lastError() + ")"});
    }
}

void PulseBeeps::noteAwaiting()
{
    awaitingPlays_ = plays_ && plays_->unanswered > 0;
}

// The beep has not started by its moment: it has failed here, and the next
// route gets it. Should the server start it after all, it is ended at once.
void PulseBeeps::lateFor(std::uint64_t beepNumber)
{
    const RouteFailure late{"late", "the sound server did not start the beep within " +
                                        std::to_string(kLatestStart.count()) + " ms"};
    if (pending_ && pending_->number == beepNumber) {
        failPending(late);
        return;
    }
    if (plays_ && plays_->beep.number == beepNumber && !plays_->started && !plays_->failed) {
        plays_->failed = true;
        plays_->overtaken = true;
        fail(beepNumber, late);
    }
}

void PulseBeeps::answered(std::uint32_t sinkInput)
{
    if (!plays_ || plays_->unanswered == 0)
        return;
    Plays& plays = *plays_;
    --plays.unanswered;
    const bool late = plays.overtaken || Clock::now() > plays.beep.startBy;
    if (sinkInput != kNoSinkInput && late) {
        // Past its moment: the next route has had it, and the next beep is near.
        if (pa_operation* kill = pulse().context_kill_sink_input(session_->context(), sinkInput, nullptr, nullptr))
            pulse().operation_unref(kill);
        if (!std::exchange(plays.failed, true))
            fail(plays.beep.number, {"late", "the sound server started the beep only after its moment"});
    } else if (sinkInput != kNoSinkInput) {
        playing_.push_back({sinkInput, Clock::now() + lengthOf(*plays.beep.sound)});
        if (!std::exchange(plays.started, true)) {
            session_->cancel(lateCheck_);
            started(plays.beep.number);
        }
    } else {
        // Most often the sound is no longer in the cache (removed by hand, or
        // by a server that keeps it only so long): it is uploaded again next time.
        uploaded_.erase(plays.beep.cacheName);
        plays.failure = "the sound server did not play the sound " + plays.beep.cacheName + " (" +
                        session_->lastError() + ")";
    }
    if (plays.unanswered == 0) {
        const Plays done = std::move(plays);
        plays_.reset();
        noteAwaiting();
        if (!done.started && !done.failed) {
            session_->cancel(lateCheck_);
            fail(done.beep.number, {"play", done.failure});
        }
    }
}

// Ends what still plays of the last beep; one that has come to its end on
// its own needs no request.
void PulseBeeps::stopPlaying()
{
    pa_context* context = session_->ready();
    const Clock::time_point now = Clock::now();
    for (const Playing& playing : playing_) {
        if (!context || playing.endsBy <= now)
            continue;
        if (pa_operation* kill = pulse().context_kill_sink_input(context, playing.sinkInput, nullptr, nullptr))
            pulse().operation_unref(kill);
    }
    playing_.clear();
}

void PulseBeeps::failPending(const RouteFailure& failure)
{
    if (!pending_)
        return;
    const std::uint64_t number = pending_->number;
    pending_.reset();
    session_->cancel(lateCheck_);
    fail(number, failure);
}

void PulseBeeps::fail(std::uint64_t beepNumber, const RouteFailure& failure)
{
    if (listener_.failed)
        listener_.failed(beepNumber, failure);
}

void PulseBeeps::started(std::uint64_t beepNumber)
{
    if (listener_.started)
        listener_.started(beepNumber);
}

// What the server knew of this program died with the last connection.
void PulseBeeps::connected()
{
    uploaded_.clear();
    playing_.clear();
    serve();
}

// A stalled server keeps the connection: the plays it owes are still
// answered when it wakes, and ended at once. A connection that went away
// takes its uploads and plays with it.
void PulseBeeps::lost()
{
    const bool gone = !session_->hasConnection();
    const RouteFailure failure = gone ? RouteFailure{"went-away", session_->lastFailure()} : kNoAnswer;
    if (plays_ && !plays_->started && !std::exchange(plays_->failed, true))
        fail(plays_->beep.number, failure);
    if (plays_ && !gone && plays_->unanswered > 0)
        plays_->overtaken = true;
    else
        plays_.reset();
    noteAwaiting();
    if (gone) {
        dropUploads();
        uploaded_.clear();
        playing_.clear();
    }
    failPending(failure);
}

void PulseBeeps::sinksRead()
{
    serve();
}

void PulseBeeps::outputsRaised()
{
    serve();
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
