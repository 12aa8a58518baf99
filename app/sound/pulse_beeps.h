#pragma once

#include "sound_route.h"
#include "pulse_session.h"
#include "wave_file.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct pa_stream;

namespace mezamerun::sound {

// Plays beeps from the sound server's sample cache, over the program's one
// session with the server: each play is one short request, and no stream
// stays open while nothing plays. A sound is uploaded at its first play on
// each connection. While the alarm rings the beep plays on every output the
// server has, so that it is heard whichever one the user listens to;
// otherwise (the start button's test beep) on the default output.
//
// At most one beep waits for the server at a time: while a play is
// unanswered, or the server does not answer at all, play() turns the beep
// down at once, so that the next route plays it on time and the server never
// gets a pile of plays to act on when it wakes. A play answered after its
// beep's moment is ended at once, never heard late.
class PulseBeeps : public SoundRoute, private PulseSession::User {
public:
    // The largest sound a PulseAudio server keeps in its sample cache.
    static constexpr std::size_t kMaxSampleBytes = 16u * 1024u * 1024u;

    PulseBeeps(std::shared_ptr<PulseSession> session, Listener listener);
    ~PulseBeeps() override;
    PulseBeeps(const PulseBeeps&) = delete;
    PulseBeeps& operator=(const PulseBeeps&) = delete;

    std::optional<RouteFailure> play(const Beep& beep) override;
    // On the session's timer, which a beep started in time never wakes.
    bool failsLateBeepsItself() const override { return true; }

    // Uploads still going on, each an open stream on the server.
    std::size_t openUploads() const;

private:
    struct Upload {
        PulseBeeps* beeps = nullptr;
        Beep beep;
        pa_stream* stream = nullptr;
        std::size_t written = 0;
        std::uint64_t expected = 0;
    };
    // The plays of one beep, one per output, sent and not all answered.
    struct Plays {
        Beep beep;
        int unanswered = 0;
        bool started = false;
        bool failed = false;    // said so already: late, or the server stalled
        bool overtaken = false; // the server stalled meanwhile: whatever starts now is late
        std::string failure;
    };
    struct Playing {
        std::uint32_t sinkInput;
        std::chrono::steady_clock::time_point endsBy;
    };

    void take(const Beep& beep);
    void noteAwaiting();
    void serve();
    void startUpload(const Beep& beep);
    void finishUpload(const std::string& cacheName, const std::optional<std::string>& failure);
    void dropUploads();
    void startPlays(const Beep& beep);
    void answered(std::uint32_t sinkInput);
    void stopPlaying();
    void failPending(const RouteFailure& failure);
    void lateFor(std::uint64_t beepNumber);
    void fail(std::uint64_t beepNumber, const RouteFailure& failure);
    void started(std::uint64_t beepNumber);

    void connected() override;
    void lost() override;
    void sinksRead() override;
    void outputsRaised() override;

    static void onUploadState(pa_stream* stream, void* upload);
    static void onUploadWritable(pa_stream* stream, std::size_t bytes, void* upload);

    const std::shared_ptr<PulseSession> session_;
    const Listener listener_;

    // From here on, only with the session's lock held.
    std::set<std::string, std::less<>> uploaded_; // on this connection
    std::map<std::string, std::unique_ptr<Upload>, std::less<>> uploads_;
    std::optional<Beep> pending_; // waits for the connection, its upload or the outputs
    std::optional<Plays> plays_;
    std::uint64_t lateCheck_ = 0; // the session's moment at the newest beep's startBy
    std::vector<Playing> playing_;
    // Whether plays are sent and not all answered, for play() to read
    // without the session's lock.
    std::atomic<bool> awaitingPlays_ = false;
};

// The name a sound takes in the server's cache: the same for the same sound,
// whichever run of the program uploads it, so the cache does not grow.
std::string sampleCacheName(std::string_view soundName, const WaveSound& sound);

} // namespace mezamerun::sound
