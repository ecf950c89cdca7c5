// The WASAPI stream of the Windows built-in synthesiser.
//
// Contents
//   system      COM pointers, MMCSS, the device's sample format
//   watch       the default device changing under us
//   session     one device opened, played until it fails or is replaced
//   thread      the loop that reopens
#include "platform/synth/WasapiStream.h"

#include "platform/synth/QueueLength.h"
#include "platform/win32/Win32Api.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

// ============================================================== system

namespace {

template <typename T> class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** out()
    {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    void reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }

  private:
    T* p_ = nullptr;
};

// Registers the calling thread with the system's multimedia scheduler as
// "Pro Audio" for as long as it lives. avrt.dll is opened at run time so
// that the program imports nothing beyond what every Windows has; without
// it the thread runs at a raised priority alone.
class ProAudioThread {
  public:
    ProAudioThread()
    {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        library_ = LoadLibraryW(L"avrt.dll");
        if (!library_)
            return;
        auto set = reinterpret_cast<SetCharacteristics>(
            reinterpret_cast<void*>(GetProcAddress(library_, "AvSetMmThreadCharacteristicsW")));
        revert_ = reinterpret_cast<Revert>(
            reinterpret_cast<void*>(GetProcAddress(library_, "AvRevertMmThreadCharacteristics")));
        DWORD task = 0;
        if (set && revert_)
            task_ = set(L"Pro Audio", &task);
    }
    ~ProAudioThread()
    {
        if (task_)
            revert_(task_);
        if (library_)
            FreeLibrary(library_);
    }
    ProAudioThread(const ProAudioThread&) = delete;
    ProAudioThread& operator=(const ProAudioThread&) = delete;

  private:
    using SetCharacteristics = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
    using Revert = BOOL(WINAPI*)(HANDLE);
    HMODULE library_ = nullptr;
    Revert revert_ = nullptr;
    HANDLE task_ = nullptr;
};

// How the device wants its samples; the synthesiser's are float stereo.
enum class SampleKind { Float32, Int16, Int24, Int32, Unknown };

struct DeviceFormat {
    SampleKind kind = SampleKind::Unknown;
    int channels = 0;
    int rate = 0;
    int frameBytes = 0;
};

// The sub-formats of WAVE_FORMAT_EXTENSIBLE that stand for a plain format
// tag carry that tag in their first field and this tail.
bool plainSubFormat(const GUID& g, WORD& tag)
{
    static constexpr unsigned char tail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    if (g.Data1 > 0xFFFF || g.Data2 != 0x0000 || g.Data3 != 0x0010 || std::memcmp(g.Data4, tail, 8) != 0)
        return false;
    tag = static_cast<WORD>(g.Data1);
    return true;
}

DeviceFormat formatOf(const WAVEFORMATEX& w)
{
    DeviceFormat f;
    f.channels = w.nChannels;
    f.rate = static_cast<int>(w.nSamplesPerSec);
    f.frameBytes = w.nBlockAlign;
    WORD tag = w.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        if (w.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX) ||
            !plainSubFormat(reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(w).SubFormat, tag))
            return f;
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && w.wBitsPerSample == 32)
        f.kind = SampleKind::Float32;
    else if (tag == WAVE_FORMAT_PCM && w.wBitsPerSample == 16)
        f.kind = SampleKind::Int16;
    else if (tag == WAVE_FORMAT_PCM && w.wBitsPerSample == 24)
        f.kind = SampleKind::Int24;
    else if (tag == WAVE_FORMAT_PCM && w.wBitsPerSample == 32)
        f.kind = SampleKind::Int32;
    const int bytes = f.kind == SampleKind::Int16 ? 2 : f.kind == SampleKind::Int24 ? 3 : 4;
    if (f.channels < 1 || f.rate < 8000 || f.frameBytes != bytes * f.channels)
        f.kind = SampleKind::Unknown;
    return f;
}

int32_t scaled(float v, double full)
{
    return static_cast<int32_t>(std::clamp(static_cast<double>(v), -1.0, 1.0) * full);
}

// Stereo into the device's layout: left and right to the first two
// channels (both to a mono device), silence on the others.
void writeFrames(const float* stereo, int frames, const DeviceFormat& f, BYTE* out)
{
    for (int i = 0; i < frames; ++i) {
        BYTE* frame = out + static_cast<size_t>(i) * f.frameBytes;
        for (int c = 0; c < f.channels; ++c) {
            float v = 0;
            if (f.channels == 1)
                v = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
            else if (c < 2)
                v = stereo[2 * i + c];
            switch (f.kind) {
            case SampleKind::Float32:
                std::memcpy(frame + 4 * c, &v, 4);
                break;
            case SampleKind::Int16: {
                const auto s = static_cast<int16_t>(scaled(v, 32767.0));
                std::memcpy(frame + 2 * c, &s, 2);
                break;
            }
            case SampleKind::Int24: {
                const int32_t s = scaled(v, 8388607.0);
                frame[3 * c] = static_cast<BYTE>(s & 0xFF);
                frame[3 * c + 1] = static_cast<BYTE>((s >> 8) & 0xFF);
                frame[3 * c + 2] = static_cast<BYTE>((s >> 16) & 0xFF);
                break;
            }
            case SampleKind::Int32: {
                const int32_t s = scaled(v, 2147483647.0);
                std::memcpy(frame + 4 * c, &s, 4);
                break;
            }
            case SampleKind::Unknown:
                break;
            }
        }
    }
}

constexpr REFERENCE_TIME unitsPerSecond = 10000000; // 100 ns
// The queue may grow to this much, when the device's buffer holds it.
constexpr int longestQueueMs = 60;
constexpr DWORD retryMs = 1000;
constexpr DWORD failedDeviceMs = 100;
// Without a wake from the device for this long, the thread looks whether
// it is still there.
constexpr DWORD deviceSilenceMs = 200;

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

// ============================================================== watch

// Told by the system when the default output device changes; it only sets a
// flag and wakes the thread, which reopens there.
class DeviceWatch final : public IMMNotificationClient {
  public:
    explicit DeviceWatch(WasapiStream& stream) : stream_(stream) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
            *out = static_cast<IMMNotificationClient*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Owned by the thread's stack frame, which unregisters it before it goes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override
    {
        if (flow == eRender && role == eConsole) {
            stream_.newDefault_.store(true);
            SetEvent(stream_.wakeUp_);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

  private:
    WasapiStream& stream_;
};

// ============================================================== session

// The default device, opened and played until it fails, the default
// changes or the stream stops.
class DeviceSession {
  public:
    explicit DeviceSession(WasapiStream& stream) : stream_(stream) {}
    ~DeviceSession()
    {
        if (started_)
            client_->Stop();
        if (event_)
            CloseHandle(event_);
        if (mix_)
            CoTaskMemFree(mix_);
    }
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    bool open(IMMDeviceEnumerator* devices);
    // False when the device failed (rather than the stream stopping or the
    // default device changing).
    bool play();

  private:
    bool activate();
    bool initialise();
    bool fill(int frames);

    WasapiStream& stream_;
    ComPtr<IMMDevice> device_;
    ComPtr<IAudioClient> client_;
    ComPtr<IAudioRenderClient> render_;
    WAVEFORMATEX* mix_ = nullptr;
    HANDLE event_ = nullptr;
    DeviceFormat format_;
    synthqueue::Limits limits_{};
    UINT32 bufferFrames_ = 0;
    std::vector<float> scratch_;
    bool started_ = false;
};

bool DeviceSession::activate()
{
    return SUCCEEDED(device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.outVoid()));
}

// The smallest period the device offers in shared mode; the default period
// where the system cannot tell (before Windows 10) or refuses the smallest.
bool DeviceSession::initialise()
{
    constexpr DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
    ComPtr<IAudioClient3> client3;
    if (SUCCEEDED(client_->QueryInterface(__uuidof(IAudioClient3), client3.outVoid()))) {
        UINT32 standard = 0, fundamental = 0, smallest = 0, largest = 0;
        if (SUCCEEDED(client3->GetSharedModeEnginePeriod(mix_, &standard, &fundamental, &smallest, &largest)) &&
            smallest > 0 && SUCCEEDED(client3->InitializeSharedAudioStream(flags, smallest, mix_, nullptr))) {
            limits_.period = static_cast<int>(smallest);
            return true;
        }
        // A failed initialisation may leave the client unusable.
        client3.reset();
        if (!activate())
            return false;
    }
    REFERENCE_TIME standard = 0, smallest = 0;
    if (FAILED(client_->GetDevicePeriod(&standard, &smallest)) || standard <= 0)
        return false;
    const REFERENCE_TIME buffer = std::max<REFERENCE_TIME>(2 * standard, longestQueueMs * unitsPerSecond / 1000);
    if (FAILED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, buffer, 0, mix_, nullptr)))
        return false;
    limits_.period = static_cast<int>((standard * format_.rate + unitsPerSecond / 2) / unitsPerSecond);
    return limits_.period > 0;
}

bool DeviceSession::open(IMMDeviceEnumerator* devices)
{
    if (FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, device_.out())) || !activate() ||
        FAILED(client_->GetMixFormat(&mix_)))
        return false;
    format_ = formatOf(*mix_);
    if (format_.kind == SampleKind::Unknown || !initialise())
        return false;
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event_ || FAILED(client_->SetEventHandle(event_)) || FAILED(client_->GetBufferSize(&bufferFrames_)) ||
        FAILED(client_->GetService(__uuidof(IAudioRenderClient), render_.outVoid())))
        return false;
    const int buffer = static_cast<int>(bufferFrames_);
    limits_.rate = format_.rate;
    limits_.start = std::min(limits_.period, buffer);
    const int longest = (longestQueueMs * format_.rate / 1000 + limits_.period - 1) / limits_.period * limits_.period;
    limits_.longest = std::max(limits_.start, std::min(longest, buffer));
    scratch_.assign(2 * static_cast<size_t>(buffer), 0.0f);
    // Sound from the first pass on; the synthesiser renders its first
    // period here.
    if (!fill(limits_.start) || FAILED(client_->Start()))
        return false;
    started_ = true;
    return true;
}

bool DeviceSession::fill(int frames)
{
    if (frames <= 0)
        return true;
    BYTE* data = nullptr;
    if (FAILED(render_->GetBuffer(static_cast<UINT32>(frames), &data)))
        return false;
    stream_.render_(stream_.user_, scratch_.data(), frames, format_.rate);
    writeFrames(scratch_.data(), frames, format_, data);
    return SUCCEEDED(render_->ReleaseBuffer(static_cast<UINT32>(frames), 0));
}

bool DeviceSession::play()
{
    bool failed = false;
    int length = limits_.start;
    stream_.length_.store(length);
    stream_.playing_.store(true);
    const Clock::time_point opened = Clock::now();
    Clock::time_point woke = opened;
    Clock::time_point changed = opened;
    const HANDLE waits[2] = {event_, static_cast<HANDLE>(stream_.wakeUp_)};
    for (;;) {
        const DWORD why = WaitForMultipleObjects(2, waits, FALSE, deviceSilenceMs);
        if (stream_.ending_.load() || stream_.newDefault_.exchange(false))
            break;
        UINT32 queued = 0;
        // AUDCLNT_E_DEVICE_INVALIDATED, a session the system ended, or any
        // other failure: the thread opens the default device again.
        if (FAILED(client_->GetCurrentPadding(&queued))) {
            failed = true;
            break;
        }
        if (why != WAIT_OBJECT_0)
            continue;
        const Clock::time_point now = Clock::now();
        const synthqueue::Wake wake{static_cast<int>(queued), msBetween(woke, now), msBetween(changed, now),
                                    msBetween(opened, now)};
        woke = now;
        const int next = synthqueue::lengthAfterWake(length, limits_, wake);
        if (synthqueue::breakAt(length, limits_, wake)) {
            stream_.breaks_.fetch_add(1, std::memory_order_relaxed);
            changed = now;
        }
        if (next != length) {
            length = next;
            changed = now;
            stream_.length_.store(length, std::memory_order_relaxed);
        }
        if (!fill(length - static_cast<int>(queued))) {
            failed = true;
            break;
        }
    }
    stream_.playing_.store(false);
    return !failed;
}

// ============================================================== thread

WasapiStream::~WasapiStream()
{
    stop();
}

bool WasapiStream::start(Render render, void* user)
{
    if (thread_.joinable())
        return true;
    render_ = render;
    user_ = user;
    ending_.store(false);
    wakeUp_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wakeUp_)
        return false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        CloseHandle(wakeUp_);
        wakeUp_ = nullptr;
        return false;
    }
    return true;
}

void WasapiStream::stop()
{
    if (!thread_.joinable())
        return;
    ending_.store(true);
    SetEvent(wakeUp_);
    thread_.join();
    CloseHandle(wakeUp_);
    wakeUp_ = nullptr;
}

void WasapiStream::run()
{
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    {
        ProAudioThread proAudio;
        ComPtr<IMMDeviceEnumerator> devices;
        DeviceWatch watch(*this);
        bool watching = false;
        if (com && SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                              __uuidof(IMMDeviceEnumerator), devices.outVoid())))
            watching = SUCCEEDED(devices->RegisterEndpointNotificationCallback(&watch));
        while (!ending_.load()) {
            newDefault_.store(false);
            {
                DeviceSession session(*this);
                if (devices.get() && session.open(devices.get())) {
                    // The system needs a moment to name a new default
                    // after the old one went.
                    if (!session.play())
                        WaitForSingleObject(wakeUp_, failedDeviceMs);
                    continue;
                }
            }
            // No device to play on: messages are still taken, so that the
            // synthesiser is where the player left it once one comes.
            render_(user_, nullptr, 0, 0);
            WaitForSingleObject(wakeUp_, retryMs);
        }
        if (watching)
            devices->UnregisterEndpointNotificationCallback(&watch);
    }
    if (com)
        CoUninitialize();
}
