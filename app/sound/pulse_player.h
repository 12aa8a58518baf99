#pragma once

#include "sound_route.h"
#include "wave_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace mezamerun::sound {

// Plays sounds from a PulseAudio server's sample cache, so that each play is
// one short request and no stream stays open while nothing plays. Connects at
// the first play, and again at a later play once the server has gone away;
// uploads a sound at its first play on each connection. All the waiting
// happens on a sound thread of its own: play() returns at once.
//
// A server that stops answering must not hold the alarm up, nor play a pile
// of beeps once it wakes: at most one request waits for the server at a
// time, each with a deadline. While one waits, or once a deadline has passed,
// play() turns the beep down at once, so that the next route can play it on
// time. Once the server answers again, it plays the beeps again; a play it
// answers only after its deadline is ended at once.
class PulsePlayer : public SoundRoute {
public:
    // How long the server may take to answer a request.
    static constexpr std::chrono::milliseconds kAnswerDeadline{1500};
    // The largest sound a PulseAudio server keeps in its sample cache.
    static constexpr std::size_t kMaxSampleBytes = 16u * 1024u * 1024u;

    // onFailure is called on the sound thread, never from inside play(),
    // with the player's lock held: it must not call back into the player.
    explicit PulsePlayer(Failed onFailure);
    ~PulsePlayer() override;
    PulsePlayer(const PulsePlayer&) = delete;
    PulsePlayer& operator=(const PulsePlayer&) = delete;

    std::optional<std::string> play(const Beep& beep) override;

    // Uploads still going on, each an open stream on the server.
    std::size_t openUploads() const;

private:
    static constexpr std::uint32_t kNoSinkInput = 0xFFFFFFFFu;

    struct Upload {
        PulsePlayer* player = nullptr;
        Beep beep;
        pa_stream* stream = nullptr;
        std::size_t written = 0;
    };

    std::optional<std::string> offer(const Beep& beep);
    void fail(std::uint64_t beepNumber, const std::string& reason);
    bool startThread();
    void connect();
    void dropContext();
    void dropUploads();
    void forgetConnection();
    bool awaitingServer() const;
    void armDeadline();
    void disarmDeadlineWhenIdle();
    void freeDeadline();
    void servePending();
    void startUpload(const Beep& beep);
    void startPlay(const Beep& beep);
    void stopPlaying();
    void finishUpload(const std::string& cacheName, const std::optional<std::string>& failure);
    void failPending(const std::string& reason);
    std::string lastError() const;

    static void onContextState(pa_context* context, void* player);
    static void onUploadState(pa_stream* stream, void* upload);
    static void onUploadWritable(pa_stream* stream, std::size_t bytes, void* upload);
    static void onPlayStarted(pa_context* context, std::uint32_t sinkInput, void* player);
    static void onDeadline(void* player);

    Failed onFailure_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    // From here on, only with the mainloop's lock held.
    pa_context* context_ = nullptr;
    bool contextWasReady_ = false;
    std::string lastConnectError_;
    // A deadline passed without an answer: until the server answers a new
    // connection, beeps go elsewhere at once.
    bool stalled_ = false;
    pa_time_event* deadline_ = nullptr;
    std::set<std::string, std::less<>> uploaded_; // on this connection
    std::map<std::string, std::unique_ptr<Upload>, std::less<>> uploads_;
    std::optional<Beep> pending_;     // waits for the connection or its upload
    std::optional<Beep> lastBeep_;    // uploaded again as soon as a lost server is back
    std::optional<Beep> playAsked_;   // play sent, the server's answer not yet in
    std::uint32_t playing_ = kNoSinkInput;
    bool insidePlay_ = false;
    std::optional<std::string> failureInsidePlay_;
};

// The name a sound takes in the server's cache: the same for the same sound,
// whichever run of the program uploads it, so the cache does not grow.
std::string sampleCacheName(std::string_view soundName, const WaveSound& sound);

} // namespace mezamerun::sound
