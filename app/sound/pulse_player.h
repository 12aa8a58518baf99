#pragma once

#include "wave_file.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace mezamerun::sound {

// Plays sounds from a PulseAudio server's sample cache, so that each play is
// one short request and no stream stays open while nothing plays. Connects at
// the first play, and again at a later play once the server has gone away;
// uploads a sound at its first play on each connection. All the waiting
// happens on a sound thread of its own: play() returns at once.
class PulsePlayer {
public:
    // Called on the sound thread, with the reason in words, for a play that
    // could not be made.
    using Failure = std::function<void(const std::string& reason)>;

    // The largest sound a PulseAudio server keeps in its sample cache.
    static constexpr std::size_t kMaxSampleBytes = 16u * 1024u * 1024u;

    explicit PulsePlayer(Failure onFailure);
    ~PulsePlayer();
    PulsePlayer(const PulsePlayer&) = delete;
    PulsePlayer& operator=(const PulsePlayer&) = delete;

    // Plays the sound under its name in the cache, cutting off the one still playing.
    void play(const std::string& cacheName, std::shared_ptr<const WaveSound> sound);

    // Uploads still going on, each an open stream on the server.
    std::size_t openUploads() const;

private:
    struct Request {
        std::string cacheName;
        std::shared_ptr<const WaveSound> sound;
    };
    static constexpr std::uint32_t kNoSinkInput = 0xFFFFFFFFu;

    struct Upload {
        PulsePlayer* player = nullptr;
        Request request;
        pa_stream* stream = nullptr;
        std::size_t written = 0;
    };

    bool startThread();
    void connect();
    void dropContext();
    void dropUploads();
    void forgetConnection();
    void servePending();
    void startUpload(const Request& request);
    void startPlay(const Request& request);
    void stopPlaying();
    void finishUpload(const std::string& cacheName, const std::optional<std::string>& failure);
    void failPending(const std::string& reason);
    std::string lastError() const;

    static void onContextState(pa_context* context, void* player);
    static void onUploadState(pa_stream* stream, void* upload);
    static void onUploadWritable(pa_stream* stream, std::size_t bytes, void* upload);
    static void onPlayStarted(pa_context* context, std::uint32_t sinkInput, void* player);

    Failure onFailure_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    // From here on, only with the mainloop's lock held.
    pa_context* context_ = nullptr;
    bool contextWasReady_ = false;
    std::set<std::string, std::less<>> uploaded_; // on this connection
    std::map<std::string, std::unique_ptr<Upload>, std::less<>> uploads_;
    std::optional<Request> pending_;
    std::uint64_t latestRequest_ = 0;
    // Each play asked of the server and not yet answered, oldest first: the
    // request it served, and the sound.
    std::deque<std::pair<std::uint64_t, std::string>> playsAwaitingIndex_;
    std::uint32_t playing_ = kNoSinkInput;
};

// The name a sound takes in the server's cache: the same for the same sound,
// whichever run of the program uploads it, so the cache does not grow.
std::string sampleCacheName(std::string_view soundName, const WaveSound& sound);

} // namespace mezamerun::sound
