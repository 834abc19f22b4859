#include "WasapiOutput.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

// What the engine holds ahead of the device: enough that a busy machine
// does not let it run dry. Stop is heard at once all the same (the engine
// drops what it holds), and the clock does not depend on it: it is the
// device's own position.
constexpr REFERENCE_TIME kBufferHns = 1'000'000;   // 100 ms
// An engine that asks for nothing for this long has stopped taking the song.
constexpr DWORD kStalledMs = 2000;
// The clock is carried on from the last reading at most this far: readings
// come every period of the engine (about 10 ms); a device that stalls
// between them is not run ahead of.
constexpr std::int64_t kCarryUs = 30'000;

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, spelled out: ksmedia's definition needs a
// GUID library of its own.
constexpr GUID kFloatSubtype = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

template <typename T>
void Release(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// a * b / c without overflow for the values a clock gives (positions in
// bytes or 100-ns units, over days).
std::int64_t MulDiv64(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    return static_cast<std::int64_t>((a / c) * b + (a % c) * b / c);
}

// The performance counter now, in the 100-ns units IAudioClock gives its time in.
std::uint64_t NowHns()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::uint64_t>(
        MulDiv64(static_cast<std::uint64_t>(now.QuadPart), 10'000'000, static_cast<std::uint64_t>(frequency.QuadPart)));
}

QString Hex(HRESULT hr)
{
    return QStringLiteral("0x%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
}

// Why the engine stopped a song that was playing.
QString BrokeOff(HRESULT hr)
{
    if (hr == AUDCLNT_E_DEVICE_INVALIDATED)
        return QStringLiteral("The sound output went away (its device was removed or disabled).");
    if (hr == AUDCLNT_E_SERVICE_NOT_RUNNING)
        return QStringLiteral("The sound output broke off: the Windows audio service stopped.");
    return QStringLiteral("The sound output broke off (%1).").arg(Hex(hr));
}

} // namespace

// One song on the default output device: the engine's objects, the render
// thread that keeps its buffer full, and the device clock. Every WASAPI
// object is made, fed, read and released on the render thread alone.
class WasapiStream
{
public:
    struct Reports
    {
        std::function<void()> ended;
        std::function<void(const QString &)> failed;
    };

    WasapiStream(std::shared_ptr<const AudioData> audio, std::int64_t startFrame, Reports reports)
        : m_audio(std::move(audio)), m_next(startFrame), m_reports(std::move(reports))
    {
        m_songUs = (m_audio->Frames() - startFrame) * 1'000'000 / m_audio->sampleRate;
        m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_bufferEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }

    ~WasapiStream()
    {
        if (m_thread.joinable()) {
            SetEvent(m_stopEvent);
            m_thread.join();
        }
        CloseHandle(m_stopEvent);
        CloseHandle(m_bufferEvent);
    }

    WasapiStream(const WasapiStream &) = delete;
    WasapiStream &operator=(const WasapiStream &) = delete;

    // Sets the stream up on the render thread and starts it; false with the
    // reason when the system will not play the song.
    bool Start(QString *error)
    {
        if (!m_stopEvent || !m_bufferEvent) {
            *error = QStringLiteral("The sound output could not be prepared.");
            return false;
        }
        std::promise<QString> setUp;
        std::future<QString> result = setUp.get_future();
        m_thread = std::thread([this, promise = std::move(setUp)]() mutable { Run(promise); });
        *error = result.get();
        if (error->isEmpty())
            return true;
        m_thread.join();
        return false;
    }

    // The song heard since the start, by the device's clock as the render
    // thread last read it, carried on to this moment with the performance
    // counter while the device is playing. Before the device has moved, the
    // first sample is still on its way: minus the stream's latency less the
    // time since the start (at most 0).
    bool PlayedUs(std::int64_t *us) const
    {
        Reading reading;
        {
            std::lock_guard<std::mutex> hold(m_readingMutex);
            reading = m_reading;
        }
        if (!reading.valid)
            return false;
        const std::uint64_t now = NowHns();
        if (reading.playedUs == 0) {
            const std::int64_t since = now > m_startedHns ? static_cast<std::int64_t>((now - m_startedHns) / 10) : 0;
            *us = -std::max<std::int64_t>(m_latencyUs - since, 0);
            return true;
        }
        std::int64_t played = reading.playedUs;
        if (reading.moving && m_running.load() && now > reading.atHns)
            played += std::min<std::int64_t>(static_cast<std::int64_t>((now - reading.atHns) / 10), kCarryUs);
        *us = played;
        return true;
    }

private:
    void Run(std::promise<QString> &setUp)
    {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The audio engine's own scheduling class: the buffer is refilled on
        // time on a busy machine too.
        DWORD taskIndex = 0;
        HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
        const QString error = SetUp();
        const bool ok = error.isEmpty();
        if (ok)
            m_running = true;
        setUp.set_value(error);
        if (ok)
            Loop();
        m_running = false;
        if (m_client)
            m_client->Stop();
        Release(m_clock);
        Release(m_render);
        Release(m_client);
        Release(m_device);
        if (task)
            AvRevertMmThreadCharacteristics(task);
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    QString SetUp()
    {
        IMMDeviceEnumerator *devices = nullptr;
        HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                      reinterpret_cast<void **>(&devices));
        if (FAILED(hr))
            return QStringLiteral("The Windows audio service is not available (%1).").arg(Hex(hr));
        hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, &m_device);
        Release(devices);
        if (FAILED(hr))
            return QStringLiteral("No sound output was found.");
        hr = m_device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void **>(&m_client));
        if (FAILED(hr))
            return QStringLiteral("The sound output could not be opened (%1).").arg(Hex(hr));

        // The song's own format; the engine converts rate and channels to
        // the device's.
        const int channels = m_audio->channels;
        WAVEFORMATEXTENSIBLE format{};
        format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        format.Format.nChannels = static_cast<WORD>(channels);
        format.Format.nSamplesPerSec = static_cast<DWORD>(m_audio->sampleRate);
        format.Format.wBitsPerSample = 32;
        format.Format.nBlockAlign = static_cast<WORD>(channels * sizeof(float));
        format.Format.nAvgBytesPerSec = format.Format.nSamplesPerSec * format.Format.nBlockAlign;
        format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        format.Samples.wValidBitsPerSample = 32;
        format.dwChannelMask = channels == 1 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
        format.SubFormat = kFloatSubtype;
        hr = m_client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                  AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST
                                      | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                  kBufferHns, 0, &format.Format, nullptr);
        if (hr == AUDCLNT_E_UNSUPPORTED_FORMAT)
            return QStringLiteral("The sound output cannot play %1 Hz, %2 channels.")
                .arg(m_audio->sampleRate)
                .arg(channels);
        if (hr == AUDCLNT_E_DEVICE_INVALIDATED || hr == AUDCLNT_E_SERVICE_NOT_RUNNING)
            return BrokeOff(hr);
        if (FAILED(hr))
            return QStringLiteral("The sound output refused the song (%1).").arg(Hex(hr));
        if (FAILED(hr = m_client->SetEventHandle(m_bufferEvent)) || FAILED(hr = m_client->GetBufferSize(&m_bufferFrames))
            || FAILED(hr = m_client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void **>(&m_render)))
            || FAILED(hr = m_client->GetService(__uuidof(IAudioClock), reinterpret_cast<void **>(&m_clock))))
            return QStringLiteral("The sound output refused the song (%1).").arg(Hex(hr));
        UINT64 frequency = 0;
        if (FAILED(hr = m_clock->GetFrequency(&frequency)) || frequency == 0)
            return QStringLiteral("The sound output has no clock (%1).").arg(Hex(hr));
        m_clockFrequency = frequency;
        REFERENCE_TIME latency = 0;
        if (SUCCEEDED(m_client->GetStreamLatency(&latency)))
            m_latencyUs = static_cast<std::int64_t>(latency / 10);
        // A full buffer before the start, so that the song begins without a gap.
        if (FAILED(hr = Feed()))
            return BrokeOff(hr);
        m_startedHns = NowHns();
        if (FAILED(hr = m_client->Start()))
            return BrokeOff(hr);
        std::int64_t played = 0;
        ReadDevice(&played);
        return QString();
    }

    // Reads the device's position, with the performance counter's time of
    // the reading, for the clock; false when the device cannot say.
    bool ReadDevice(std::int64_t *played)
    {
        UINT64 position = 0;
        UINT64 readAt = 0;
        if (FAILED(m_clock->GetPosition(&position, &readAt)))
            return false;
        *played = MulDiv64(position, 1'000'000, m_clockFrequency);
        std::lock_guard<std::mutex> hold(m_readingMutex);
        m_reading.moving = m_reading.valid && *played > m_reading.playedUs;
        m_reading.playedUs = *played;
        m_reading.atHns = readAt;
        m_reading.valid = true;
        return true;
    }

    // Fills what the engine has room for: the song, then silence after its
    // end (so the device clock runs on until the last sample is heard).
    HRESULT Feed()
    {
        UINT32 queued = 0;
        HRESULT hr = m_client->GetCurrentPadding(&queued);
        if (FAILED(hr))
            return hr;
        const UINT32 room = m_bufferFrames - std::min(queued, m_bufferFrames);
        if (room == 0)
            return S_OK;
        BYTE *data = nullptr;
        if (FAILED(hr = m_render->GetBuffer(room, &data)))
            return hr;
        const int channels = m_audio->channels;
        const std::int64_t song = std::clamp<std::int64_t>(m_audio->Frames() - m_next, 0, room);
        if (song > 0)
            std::memcpy(data, m_audio->samples.data() + m_next * channels,
                        static_cast<std::size_t>(song * channels) * sizeof(float));
        if (song < room)
            std::memset(data + song * channels * sizeof(float), 0,
                        static_cast<std::size_t>((room - song) * channels) * sizeof(float));
        m_next += song;
        return m_render->ReleaseBuffer(room, song == 0 ? AUDCLNT_BUFFERFLAGS_SILENT : 0);
    }

    // Keeps the buffer full until the song has been heard to its end, Stop
    // comes, or the device fails.
    void Loop()
    {
        const HANDLE waits[] = {m_stopEvent, m_bufferEvent};
        for (;;) {
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kStalledMs);
            if (woke == WAIT_OBJECT_0)
                return;
            if (woke != WAIT_OBJECT_0 + 1) {
                m_running = false;
                m_reports.failed(QStringLiteral("The sound output stopped taking the song."));
                return;
            }
            const HRESULT hr = Feed();
            if (FAILED(hr)) {
                m_running = false;
                m_reports.failed(BrokeOff(hr));
                return;
            }
            std::int64_t played = 0;
            if (ReadDevice(&played) && m_next >= m_audio->Frames() && played >= m_songUs) {
                m_running = false;
                m_reports.ended();
                return;
            }
        }
    }

    std::shared_ptr<const AudioData> m_audio;
    std::int64_t m_next;     // the next frame of the song to hand over
    std::int64_t m_songUs;   // from the start to the song's end
    Reports m_reports;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_bufferEvent = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    // The device's position as last read, for the window's thread, which
    // never calls into the audio engine's objects itself.
    struct Reading
    {
        bool valid = false;
        bool moving = false;            // it had moved since the reading before
        std::int64_t playedUs = 0;
        std::uint64_t atHns = 0;        // performance counter, 100 ns units
    };
    mutable std::mutex m_readingMutex;
    Reading m_reading;
    IMMDevice *m_device = nullptr;
    IAudioClient *m_client = nullptr;
    IAudioRenderClient *m_render = nullptr;
    IAudioClock *m_clock = nullptr;
    UINT64 m_clockFrequency = 1;
    // Set before the render thread says it is set up; read-only after.
    std::uint64_t m_startedHns = 0;   // when the engine was started
    std::int64_t m_latencyUs = 0;     // what the engine says a sample takes to be heard
    UINT32 m_bufferFrames = 0;
};

WasapiOutput::WasapiOutput() = default;

WasapiOutput::~WasapiOutput()
{
    Stop();
}

bool WasapiOutput::Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, QString *error)
{
    Stop();
    if (!audio || audio->Frames() == 0) {
        *error = QStringLiteral("No song is loaded.");
        return false;
    }
    const std::int64_t startFrame = StartFrameOf(*audio, startUs);
    const quint64 generation = ++m_generation;
    // The render thread reports through the event loop, to this thread.
    WasapiStream::Reports reports;
    reports.ended = [this, generation] {
        QMetaObject::invokeMethod(this, [this, generation] { StreamEnded(generation); }, Qt::QueuedConnection);
    };
    reports.failed = [this, generation](const QString &reason) {
        QMetaObject::invokeMethod(this, [this, generation, reason] { StreamFailed(generation, reason); },
                                  Qt::QueuedConnection);
    };
    auto stream = std::make_unique<WasapiStream>(audio, startFrame, std::move(reports));
    if (!stream->Start(error))
        return false;
    m_audio = std::move(audio);
    // The clock starts at the frame actually played, so that it matches the sound.
    m_startUs = FrameUs(*m_audio, startFrame);
    m_ended = false;
    m_stream = std::move(stream);
    std::int64_t played = 0;
    m_lastClockUs = m_startUs + (m_stream->PlayedUs(&played) ? played : 0);
    return true;
}

void WasapiOutput::Stop()
{
    if (!m_stream)
        return;
    m_lastClockUs = ClockUs();
    ++m_generation;   // whatever the render thread still reports is dropped
    m_stream.reset();
}

std::int64_t WasapiOutput::ClockUs()
{
    if (!m_stream || m_ended)
        return m_lastClockUs;
    std::int64_t played = 0;
    if (m_stream->PlayedUs(&played))
        m_lastClockUs = std::max(m_lastClockUs, std::min(m_startUs + played, m_audio->DurationUs()));
    return m_lastClockUs;
}

void WasapiOutput::StreamEnded(quint64 generation)
{
    if (generation != m_generation || !m_stream || m_ended)
        return;
    m_ended = true;
    m_lastClockUs = m_audio->DurationUs();
    emit Ended();
}

void WasapiOutput::StreamFailed(quint64 generation, const QString &reason)
{
    if (generation != m_generation || !m_stream)
        return;
    Stop();
    emit Failed(reason);
}
