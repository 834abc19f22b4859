#include "PulseOutput.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>

namespace {

// What the stream holds from the moment a sample is written until it is
// heard (PA_STREAM_ADJUST_LATENCY: the stream's buffer and the sink's
// together): short, so that a song starts at once and Stop is heard at
// once. A server that runs dry (a busy machine) gets a longer one, up to
// the most.
constexpr pa_usec_t kTargetUs = 50'000;
constexpr pa_usec_t kMostTargetUs = 400'000;
// How often the player asks the server where the stream is. Left to the
// library, the reports come ever more rarely (up to every 1.5 s).
constexpr pa_usec_t kReportEveryUs = 10'000;
// Between reports the clock runs on with the steady clock, this far at
// most: a server that stops answering does not run the show on past a song
// that may have stopped too.
constexpr std::int64_t kCarryUs = 100'000;
// Play waits this long at most for the server to take the song.
constexpr pa_usec_t kSetUpUs = 5'000'000;

std::int64_t SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The clock the server stamps its timing reports with.
std::int64_t WallUs()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return std::int64_t(now.tv_sec) * 1'000'000 + now.tv_usec;
}

QString Why(pa_context *context)
{
    return QString::fromLocal8Bit(pa_strerror(pa_context_errno(context)));
}

} // namespace

// One song on the default sink: the library's main loop on its own thread,
// the connection to the server and the playback stream. Every call into the
// library happens on that thread or under its lock; the window's thread
// only reads the clock, which the reports leave behind under a mutex of
// its own.
class PulseStream
{
public:
    struct Reports
    {
        std::function<void()> ended;
        std::function<void(const QString &)> failed;
    };

    PulseStream(std::shared_ptr<const AudioData> audio, std::int64_t startFrame, Reports reports)
        : m_audio(std::move(audio)),
          m_next(startFrame),
          m_frameBytes(static_cast<std::size_t>(m_audio->channels) * sizeof(float)),
          m_songUs(FrameUs(*m_audio, m_audio->Frames() - startFrame)),
          m_reports(std::move(reports))
    {
    }

    ~PulseStream()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        m_stopping = true;
        Disconnect();
        pa_threaded_mainloop_unlock(m_loop);
        // Nothing the server still sends reaches this object: the loop
        // stops before it goes.
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    PulseStream(const PulseStream &) = delete;
    PulseStream &operator=(const PulseStream &) = delete;

    // Connects, sets the stream up and waits for the server's first report
    // of it; false with the reason when the server will not play the song.
    bool Start(QString *error)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
            *error = QStringLiteral("The sound output could not be prepared.");
            return false;
        }
        pa_threaded_mainloop_lock(m_loop);
        *error = SetUp();
        if (!error->isEmpty())
            Disconnect();
        pa_threaded_mainloop_unlock(m_loop);
        return error->isEmpty();
    }

    // The song from the start as heard now, in microseconds: negative while
    // the first sample is still on its way.
    std::int64_t HeardUs() const
    {
        std::lock_guard<std::mutex> hold(m_clockMutex);
        return HeardAt(SteadyUs());
    }

private:
    QString SetUp()
    {
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Lumiplex");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.lumiplex.Lumiplex");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "org.lumiplex.Lumiplex");
        m_context = pa_context_new_with_proplist(api, "Lumiplex", properties);
        pa_proplist_free(properties);
        if (!m_context)
            return QStringLiteral("The sound output could not be prepared.");
        pa_context_set_state_callback(m_context, &PulseStream::OnContextState, this);
        m_deadline = pa_context_rttime_new(m_context, pa_rtclock_now() + kSetUpUs, &PulseStream::OnDeadline, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return QStringLiteral("The sound output is not available (%1).").arg(Why(m_context));
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return QStringLiteral("The sound output is not available (%1).").arg(Why(m_context));
            if (m_timedOut)
                return QStringLiteral("The sound output does not answer.");
            pa_threaded_mainloop_wait(m_loop);
        }

        pa_sample_spec format{};
        format.format = PA_SAMPLE_FLOAT32NE;
        format.rate = static_cast<std::uint32_t>(std::max(m_audio->sampleRate, 0));
        format.channels = static_cast<std::uint8_t>(std::clamp(m_audio->channels, 0, 255));
        pa_channel_map map;
        if (!pa_sample_spec_valid(&format) || !pa_channel_map_init_auto(&map, format.channels, PA_CHANNEL_MAP_DEFAULT))
            return QStringLiteral("The sound output cannot play %1 Hz, %2 channels.")
                .arg(m_audio->sampleRate)
                .arg(m_audio->channels);
        m_format = format;
        pa_proplist *media = pa_proplist_new();
        pa_proplist_sets(media, PA_PROP_MEDIA_ROLE, "music");
        m_stream = pa_stream_new_with_proplist(m_context, "Song", &format, &map, media);
        pa_proplist_free(media);
        if (!m_stream)
            return QStringLiteral("The sound output refused the song (%1).").arg(Why(m_context));
        pa_stream_set_state_callback(m_stream, &PulseStream::OnStreamState, this);
        pa_stream_set_write_callback(m_stream, &PulseStream::OnWrite, this);
        pa_stream_set_underflow_callback(m_stream, &PulseStream::OnUnderflow, this);
        m_attr.maxlength = std::numeric_limits<std::uint32_t>::max();
        m_attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetUs, &m_format));
        // Playing starts once the buffer is full, which the first request fills.
        m_attr.prebuf = std::numeric_limits<std::uint32_t>::max();
        m_attr.minreq = std::numeric_limits<std::uint32_t>::max();
        m_attr.fragsize = std::numeric_limits<std::uint32_t>::max();
        if (pa_stream_connect_playback(m_stream, nullptr, &m_attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            return QStringLiteral("The sound output refused the song (%1).").arg(Why(m_context));
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return QStringLiteral("The sound output refused the song (%1).").arg(Why(m_context));
            if (m_timedOut)
                return QStringLiteral("The sound output does not answer.");
            pa_threaded_mainloop_wait(m_loop);
        }
        // What the server granted: a later raise starts from there.
        if (const pa_buffer_attr *granted = pa_stream_get_buffer_attr(m_stream))
            m_attr = *granted;

        // The clock starts with the server's first word on the stream, asked
        // for after the first of the song went out.
        AskForReport();
        while (!m_reported) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))
                || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return QStringLiteral("The sound output broke off (%1).").arg(Why(m_context));
            if (m_timedOut)
                return QStringLiteral("The sound output does not answer.");
            pa_threaded_mainloop_wait(m_loop);
        }
        api->time_free(m_deadline);
        m_deadline = nullptr;
        m_running = true;
        m_ticker = pa_context_rttime_new(m_context, pa_rtclock_now() + kReportEveryUs, &PulseStream::OnTick, this);
        return QString();
    }

    // Under the loop's lock.
    void Disconnect()
    {
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
        if (m_ticker)
            api->time_free(m_ticker);
        if (m_deadline)
            api->time_free(m_deadline);
        m_ticker = m_deadline = nullptr;
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        m_running = false;
    }

    // The heard position at steady time `now`: carried on from the last
    // report while the stream played, up to a little past the latest report
    // of all; while it does not play (it has not started, ran dry, or has
    // had the whole song and plays out what it holds), never past what the
    // server has read. (Then the sink's latency is that of the silence it
    // renders after the song, not of the song: the last report while
    // playing still says when the song read so far is heard.)
    std::int64_t HeardAt(std::int64_t now) const
    {
        if (!m_clock.valid)
            return -static_cast<std::int64_t>(kTargetUs);
        const std::int64_t until = std::min(now, m_clock.latestUs + kCarryUs);
        const std::int64_t heard = m_clock.heardUs + std::max<std::int64_t>(until - m_clock.atUs, 0);
        return m_clock.playing ? heard : std::min(heard, m_clock.readUs);
    }

    // The song's last sample was heard: said once.
    void CheckEnd()
    {
        if (!m_running || m_said || !m_draining)
            return;
        {
            std::lock_guard<std::mutex> hold(m_clockMutex);
            if (HeardAt(SteadyUs()) < m_songUs)
                return;
        }
        StopTicking();
        m_reports.ended();
    }

    // Ended or failed: said once, and no more reports asked for.
    void StopTicking()
    {
        m_said = true;
        m_running = false;
        if (m_ticker) {
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_ticker);
            m_ticker = nullptr;
        }
    }

    void AskForReport()
    {
        if (m_asking || !m_stream)
            return;
        if (pa_operation *asked = pa_stream_update_timing_info(m_stream, &PulseStream::OnReport, this)) {
            m_asking = true;
            pa_operation_unref(asked);
        }
    }

    void Fail(const QString &reason)
    {
        if (m_stopping || m_said)
            return;
        StopTicking();
        m_reports.failed(reason);
    }

    // ---- On the library's thread, under its lock ----

    static void OnContextState(pa_context *context, void *self)
    {
        auto *me = static_cast<PulseStream *>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && me->m_running)
            me->Fail(QStringLiteral("The sound output went away (%1).").arg(Why(context)));
        pa_threaded_mainloop_signal(me->m_loop, 0);
    }

    static void OnStreamState(pa_stream *stream, void *self)
    {
        auto *me = static_cast<PulseStream *>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && me->m_running)
            me->Fail(QStringLiteral("The sound output broke off (%1).").arg(Why(pa_stream_get_context(stream))));
        pa_threaded_mainloop_signal(me->m_loop, 0);
    }

    static void OnDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
    {
        auto *me = static_cast<PulseStream *>(self);
        me->m_timedOut = true;
        pa_threaded_mainloop_signal(me->m_loop, 0);
    }

    // The server has room for `bytes` more: as much of the song as it takes;
    // after the last of it, the stream drains (which also starts a song
    // shorter than the buffer).
    static void OnWrite(pa_stream *stream, size_t bytes, void *self)
    {
        auto *me = static_cast<PulseStream *>(self);
        const std::int64_t frames = std::min<std::int64_t>(me->m_audio->Frames() - me->m_next,
                                                           static_cast<std::int64_t>(bytes / me->m_frameBytes));
        if (frames > 0) {
            const float *from = me->m_audio->samples.data() + me->m_next * me->m_audio->channels;
            if (pa_stream_write(stream, from, static_cast<std::size_t>(frames) * me->m_frameBytes, nullptr, 0,
                                PA_SEEK_RELATIVE)
                < 0) {
                me->Fail(QStringLiteral("The sound output broke off (%1).").arg(Why(pa_stream_get_context(stream))));
                return;
            }
            me->m_next += frames;
        }
        if (me->m_next >= me->m_audio->Frames() && !me->m_draining) {
            me->m_draining = true;
            if (pa_operation *drain = pa_stream_drain(stream, nullptr, nullptr))
                pa_operation_unref(drain);
        }
    }

    // The server ran dry before the song's end: a busy machine did not
    // refill in time. The buffer grows, so that it does not keep happening.
    static void OnUnderflow(pa_stream *stream, void *self)
    {
        auto *me = static_cast<PulseStream *>(self);
        if (me->m_draining || me->m_attr.tlength >= pa_usec_to_bytes(kMostTargetUs, &me->m_format))
            return;
        me->m_attr.tlength = static_cast<std::uint32_t>(
            std::min(pa_usec_to_bytes(kMostTargetUs, &me->m_format), std::size_t(me->m_attr.tlength) * 2));
        if (pa_operation *raise = pa_stream_set_buffer_attr(stream, &me->m_attr, nullptr, nullptr))
            pa_operation_unref(raise);
    }

    static void OnTick(pa_mainloop_api *, pa_time_event *event, const struct timeval *, void *self)
    {
        auto *me = static_cast<PulseStream *>(self);
        me->AskForReport();
        pa_context_rttime_restart(me->m_context, event, pa_rtclock_now() + kReportEveryUs);
        me->CheckEnd();
    }

    // The server's report: how far it has read the song, how long a sample
    // takes from there to be heard, and when that was so.
    static void OnReport(pa_stream *stream, int success, void *self)
    {
        auto *me = static_cast<PulseStream *>(self);
        me->m_asking = false;
        const pa_timing_info *info = success ? pa_stream_get_timing_info(stream) : nullptr;
        if (info && !info->read_index_corrupt) {
            const std::int64_t stampedUs = std::int64_t(info->timestamp.tv_sec) * 1'000'000 + info->timestamp.tv_usec;
            const std::int64_t now = SteadyUs();
            const std::int64_t atUs = now - std::max<std::int64_t>(WallUs() - stampedUs, 0);
            const auto read = static_cast<std::uint64_t>(std::max<std::int64_t>(info->read_index, 0));
            const auto readUs = static_cast<std::int64_t>(pa_bytes_to_usec(read, &me->m_format));
            {
                std::lock_guard<std::mutex> hold(me->m_clockMutex);
                Clock &clock = me->m_clock;
                clock.latestUs = atUs;
                clock.readUs = readUs;
                clock.playing = info->playing != 0;
                // Once the stream has played, a report while it does not
                // holds the sink's latency for silence, not for the song
                // (see HeardAt): the clock keeps to the last one while it
                // played. Before, each report says the time still to go.
                if (clock.playing || !clock.played) {
                    clock.atUs = atUs;
                    clock.heardUs = readUs - static_cast<std::int64_t>(info->sink_usec);
                    clock.played = clock.played || clock.playing;
                }
                clock.valid = true;
            }
            me->m_reported = true;
            me->CheckEnd();
        }
        pa_threaded_mainloop_signal(me->m_loop, 0);
    }

    std::shared_ptr<const AudioData> m_audio;
    std::int64_t m_next;               // the next frame of the song to hand over
    const std::size_t m_frameBytes;
    const std::int64_t m_songUs;       // from the start to the song's end
    Reports m_reports;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_deadline = nullptr;
    pa_time_event *m_ticker = nullptr;
    pa_sample_spec m_format{};
    pa_buffer_attr m_attr{};
    // The library's thread's own, under its lock.
    bool m_timedOut = false;
    bool m_reported = false;   // a first report came
    bool m_asking = false;     // a report is on its way
    bool m_draining = false;   // the whole song is handed over
    bool m_running = false;    // set up, and neither ended nor failed
    bool m_said = false;       // Ended or Failed was reported
    bool m_stopping = false;

    // The latest report, for the window's thread.
    struct Clock
    {
        bool valid = false;
        bool played = false;        // a report said the stream played
        bool playing = false;       // the latest one did
        std::int64_t atUs = 0;      // steady clock: the last report while playing (or the first)
        std::int64_t heardUs = 0;   // the song heard then, from the start (negative: not yet)
        std::int64_t latestUs = 0;  // the latest report
        std::int64_t readUs = 0;    // the song the server had read by then
    };
    mutable std::mutex m_clockMutex;
    Clock m_clock;
};

PulseOutput::PulseOutput() = default;

PulseOutput::~PulseOutput()
{
    Stop();
}

bool PulseOutput::Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, QString *error)
{
    Stop();
    if (!audio || audio->Frames() == 0) {
        *error = QStringLiteral("No song is loaded.");
        return false;
    }
    const std::int64_t startFrame = StartFrameOf(*audio, startUs);
    const quint64 generation = ++m_generation;
    // The library's thread reports through the event loop, to this thread.
    PulseStream::Reports reports;
    reports.ended = [this, generation] {
        QMetaObject::invokeMethod(this, [this, generation] { StreamEnded(generation); }, Qt::QueuedConnection);
    };
    reports.failed = [this, generation](const QString &reason) {
        QMetaObject::invokeMethod(this, [this, generation, reason] { StreamFailed(generation, reason); },
                                  Qt::QueuedConnection);
    };
    auto stream = std::make_unique<PulseStream>(audio, startFrame, std::move(reports));
    if (!stream->Start(error))
        return false;
    m_audio = std::move(audio);
    // The clock starts at the frame actually played, so that it matches the sound.
    m_startUs = FrameUs(*m_audio, startFrame);
    m_lastClockUs = m_startUs + stream->HeardUs();
    m_stream = std::move(stream);
    return true;
}

void PulseOutput::Stop()
{
    if (!m_stream)
        return;
    m_lastClockUs = ClockUs();
    ++m_generation;   // whatever the library's thread still reports is dropped
    m_stream.reset();
}

std::int64_t PulseOutput::ClockUs()
{
    if (m_stream)
        m_lastClockUs = std::max(m_lastClockUs, std::min(m_startUs + m_stream->HeardUs(), m_audio->DurationUs()));
    return m_lastClockUs;
}

void PulseOutput::StreamEnded(quint64 generation)
{
    if (generation != m_generation || !m_stream)
        return;
    // The sound output is let go of at once.
    ++m_generation;
    m_stream.reset();
    m_lastClockUs = m_audio->DurationUs();
    emit Ended();
}

void PulseOutput::StreamFailed(quint64 generation, const QString &reason)
{
    if (generation != m_generation || !m_stream)
        return;
    Stop();
    emit Failed(reason);
}
