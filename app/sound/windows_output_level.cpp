#include "windows_output_level.h"

#include "output_level_words.h"

#include <windows.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace mezamerun::sound {
namespace {

using namespace output_words;

// The endpoint keeps its volume in decibels: a scalar read back may differ
// from the one set by a rounding. Less than half a step of the volume slider
// is no change by the user.
constexpr float kSameScalar = 0.005f;

// Holds one reference to a COM object and releases it.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (object_)
            object_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* operator->() const { return object_; }
    Interface& operator*() const { return *object_; }
    Interface** out() { return &object_; }
    void** outVoid() { return reinterpret_cast<void**>(&object_); }

private:
    Interface* object_ = nullptr;
};

// The scalar of the volume slider, 0 to 1, against the volume scale of the rules.
std::uint32_t volumeOf(float scalar)
{
    const float clamped = std::min(std::max(scalar, 0.0f), 1.0f);
    return static_cast<std::uint32_t>(std::lround(clamped * static_cast<float>(core::kNormalVolume)));
}

float scalarOf(std::uint32_t volume)
{
    return std::min(static_cast<float>(volume) / static_cast<float>(core::kNormalVolume), 1.0f);
}

std::string errorText(HRESULT result)
{
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lx", static_cast<unsigned long>(result));
    return text;
}

// The endpoint's mute and volume, as read or as set.
struct EndpointLevel {
    core::OutputLevel level;
    float scalar = 1.0f;
};

// COM for the thread that works on the endpoint, for as long as it works.
class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

} // namespace

struct WindowsOutputLevel::Shared {
    Report report;
    std::mutex mutex;
    std::condition_variable workDone;
    // Under the mutex.
    bool wanted = false;
    bool working = false;
    bool held = false; // the worker has raised the level (or tried to) and not yet put it back
    std::set<std::string> reported;

    // Only for the one thread at work.
    std::wstring endpointId;
    EndpointLevel before;
    EndpointLevel set;

    void reportOnce(const std::string& line)
    {
        {
            const std::lock_guard lock(mutex);
            if (!reported.insert(line).second)
                return;
        }
        report(line);
    }

    static void work(std::shared_ptr<Shared> shared);
    static void startWork(const std::shared_ptr<Shared>& shared);
    void raise();
    void restore();
    HRESULT openVolume(ComRef<IAudioEndpointVolume>& volume, bool defaultEndpoint);
    HRESULT read(IAudioEndpointVolume& volume, EndpointLevel& level);
};

HRESULT WindowsOutputLevel::Shared::openVolume(ComRef<IAudioEndpointVolume>& volume, bool defaultEndpoint)
{
    ComRef<IMMDeviceEnumerator> enumerator;
    HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                      __uuidof(IMMDeviceEnumerator), enumerator.outVoid());
    if (FAILED(result))
        return result;
    ComRef<IMMDevice> device;
    if (defaultEndpoint) {
        result = enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, device.out());
        if (FAILED(result))
            return result;
        // The endpoint that plays the alarm now is the one to put back,
        // whichever is the default by then.
        LPWSTR id = nullptr;
        result = device->GetId(&id);
        if (FAILED(result))
            return result;
        endpointId = id;
        CoTaskMemFree(id);
    } else {
        result = enumerator->GetDevice(endpointId.c_str(), device.out());
        if (FAILED(result))
            return result;
    }
    return device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, volume.outVoid());
}

HRESULT WindowsOutputLevel::Shared::read(IAudioEndpointVolume& volume, EndpointLevel& level)
{
    BOOL muted = FALSE;
    HRESULT result = volume.GetMute(&muted);
    if (FAILED(result))
        return result;
    result = volume.GetMasterVolumeLevelScalar(&level.scalar);
    if (FAILED(result))
        return result;
    level.level = {muted != FALSE, volumeOf(level.scalar)};
    return S_OK;
}

void WindowsOutputLevel::Shared::raise()
{
    ComRef<IAudioEndpointVolume> volume;
    HRESULT result = openVolume(volume, true);
    if (SUCCEEDED(result))
        result = read(*volume, before);
    if (FAILED(result)) {
        reportOnce(std::string(kCannotRead) + " (" + errorText(result) + ")");
        set = before = {};
        return;
    }
    set = {core::ringingLevel(before.level), before.scalar};
    if (set.level.muted != before.level.muted) {
        result = volume->SetMute(FALSE, nullptr);
        if (FAILED(result))
            reportOnce(std::string(kCannotUnmute) + " (" + errorText(result) + ")");
    }
    if (set.level.volume != before.level.volume) {
        set.scalar = scalarOf(set.level.volume);
        result = volume->SetMasterVolumeLevelScalar(set.scalar, nullptr);
        if (FAILED(result))
            reportOnce(std::string(kCannotRaise) + " (" + errorText(result) + ")");
    }
}

void WindowsOutputLevel::Shared::restore()
{
    if (set.level == before.level)
        return;
    ComRef<IAudioEndpointVolume> volume;
    EndpointLevel now;
    HRESULT result = openVolume(volume, false);
    if (SUCCEEDED(result))
        result = read(*volume, now);
    if (FAILED(result)) {
        reportOnce(std::string(kCannotPutBack) + " (" + errorText(result) + ")");
        return;
    }
    if (std::fabs(now.scalar - set.scalar) < kSameScalar)
        now.level.volume = set.level.volume;
    const core::LevelRestore restore = core::levelToRestore(before.level, set.level, now.level);
    if (restore.muted) {
        result = volume->SetMute(*restore.muted ? TRUE : FALSE, nullptr);
        if (FAILED(result))
            reportOnce(std::string(*restore.muted ? kCannotMuteAgain : kCannotUnmuteAgain) + " (" +
                       errorText(result) + ")");
    }
    if (restore.volume) {
        // The very scalar the user had, not one rounded through the rules' scale.
        result = volume->SetMasterVolumeLevelScalar(before.scalar, nullptr);
        if (FAILED(result))
            reportOnce(std::string(kCannotLowerAgain) + " (" + errorText(result) + ")");
    }
}

// Works until the level matches what was last asked for, then ends.
void WindowsOutputLevel::Shared::work(std::shared_ptr<Shared> shared)
{
    const ComApartment com;
    std::unique_lock lock(shared->mutex);
    while (shared->wanted != shared->held) {
        const bool raise = shared->wanted;
        lock.unlock();
        if (FAILED(com.result())) {
            shared->reportOnce(std::string(raise ? kCannotRead : kCannotPutBack) + " (" + errorText(com.result()) +
                               ")");
        } else if (raise) {
            shared->raise();
        } else {
            shared->restore();
        }
        lock.lock();
        shared->held = raise;
    }
    shared->working = false;
    shared->workDone.notify_all();
}

// Starts a thread to bring the level to what is wanted, unless one is at it
// already: it takes the new wish before it ends. Called with the mutex held.
void WindowsOutputLevel::Shared::startWork(const std::shared_ptr<Shared>& shared)
{
    if (shared->working || shared->wanted == shared->held)
        return;
    try {
        std::thread(work, shared).detach();
        shared->working = true;
    } catch (const std::system_error& error) {
        const std::string line = std::string(shared->wanted ? kCannotRead : kCannotPutBack) +
                                 " (no thread to do it: " + error.what() + ")";
        if (shared->reported.insert(line).second)
            shared->report(line);
    }
}

WindowsOutputLevel::WindowsOutputLevel(Report report) : shared_(std::make_shared<Shared>())
{
    shared_->report = std::move(report);
}

WindowsOutputLevel::Report WindowsOutputLevel::standardErrorReport()
{
    return [](const std::string& line) { std::fprintf(stderr, "mezamerun: %s\n", line.c_str()); };
}

WindowsOutputLevel::~WindowsOutputLevel()
{
    std::unique_lock lock(shared_->mutex);
    shared_->wanted = false;
    Shared::startWork(shared_);
    shared_->workDone.wait_for(lock, std::chrono::milliseconds(kFinalRestoreMs), [&] { return !shared_->working; });
}

void WindowsOutputLevel::setMustBeHeard(bool mustBeHeard)
{
    if (mustBeHeard == mustBeHeard_)
        return;
    mustBeHeard_ = mustBeHeard;
    const std::lock_guard lock(shared_->mutex);
    shared_->wanted = mustBeHeard;
    Shared::startWork(shared_);
}

} // namespace mezamerun::sound
