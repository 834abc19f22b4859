#include "MusicPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::int64_t kOfferBytes = 16384;
} // namespace

PcmSource::PcmSource(std::shared_ptr<const AudioData> audio, std::int64_t startFrame, QObject *parent)
    : QIODevice(parent), m_audio(std::move(audio))
{
    const std::int64_t frameBytes = m_audio->channels * static_cast<std::int64_t>(sizeof(float));
    m_end = m_audio->Frames() * frameBytes;
    m_pos = std::clamp<std::int64_t>(startFrame, 0, m_audio->Frames()) * frameBytes;
}

qint64 PcmSource::bytesAvailable() const
{
    // What the sink may take at once, not the whole song: offered all of it,
    // the sink fills the server's default two-second buffer up front, and
    // the song starts that much late.
    return std::min<std::int64_t>(m_end - m_pos, kOfferBytes) + QIODevice::bytesAvailable();
}

qint64 PcmSource::readData(char *data, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(maxSize, m_end - m_pos);
    if (n <= 0)
        return 0;
    std::memcpy(data, reinterpret_cast<const char *>(m_audio->samples.data()) + m_pos, static_cast<std::size_t>(n));
    m_pos += n;
    return n;
}

namespace {
constexpr qint64 kBufferUs = 100'000;
// The sink's report has not moved for this long after the whole song was
// handed over: it has played out.
constexpr std::int64_t kDrainedUs = 400'000;
} // namespace

MusicPlayer::MusicPlayer(QObject *parent) : QObject(parent)
{
    // The end is found by watching the sink's report, also while nobody asks
    // for the clock.
    m_sampler.setInterval(20);
    connect(&m_sampler, &QTimer::timeout, this, &MusicPlayer::Sample);
}

MusicPlayer::~MusicPlayer()
{
    Stop();
}

bool MusicPlayer::Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, QString *error)
{
    Stop();
    if (!audio || audio->Frames() == 0) {
        *error = QStringLiteral("No song is loaded.");
        return false;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        *error = QStringLiteral("No sound output was found.");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(audio->sampleRate);
    format.setChannelCount(audio->channels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) {
        *error = QStringLiteral("The sound output cannot play %1 Hz, %2 channels.")
                     .arg(audio->sampleRate)
                     .arg(audio->channels);
        return false;
    }

    m_audio = std::move(audio);
    const std::int64_t startFrame =
        std::clamp<std::int64_t>(startUs, 0, m_audio->DurationUs()) * m_audio->sampleRate / 1'000'000;
    // The clock starts at the frame actually served, so that it matches the sound.
    m_startUs = startFrame * 1'000'000 / m_audio->sampleRate;
    m_source = new PcmSource(m_audio, startFrame, this);
    m_source->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, format, this);
    // A short buffer: the sound starts at once and the sink's clock follows
    // it closely. (Left alone the server asks for two seconds, which the sink
    // fills at the pace it plays: the song would start late.)
    m_sink->setBufferSize(format.bytesForDuration(kBufferUs));
    connect(m_sink, &QAudioSink::stateChanged, this, &MusicPlayer::OnStateChanged);
    m_ended = false;
    m_sourceDone = false;
    m_lastReportUs = 0;
    m_reportSteadyUs = 0;
    m_lastClockUs = m_startUs;
    m_steady.start();
    // A sink that cannot reach the sound server fails while starting; that
    // is Play's to report, below, not the running player's.
    m_starting = true;
    m_sink->start(m_source);
    m_starting = false;
    m_sampler.start();
    if (m_sink->error() != QAudio::NoError) {
        *error = QStringLiteral("The sound output refused the song.");
        Stop();
        return false;
    }
    return true;
}

void MusicPlayer::Stop()
{
    if (!m_sink)
        return;
    m_lastClockUs = ClockUs();
    m_sampler.stop();
    // Taken out first: stopping makes the sink report a state change.
    QAudioSink *sink = m_sink;
    m_sink = nullptr;
    sink->disconnect(this);
    sink->stop();
    delete sink;
    delete m_source;
    m_source = nullptr;
}

std::int64_t MusicPlayer::SinkClockUs() const
{
    return m_sink ? m_startUs + m_sink->processedUSecs() : m_lastClockUs;
}

void MusicPlayer::Sample()
{
    if (!m_sink)
        return;
    const std::int64_t steady = m_steady.nsecsElapsed() / 1000;
    const std::int64_t played = m_sink->processedUSecs();
    if (played != m_lastReportUs) {
        m_lastReportUs = played;
        m_reportSteadyUs = steady;
    }
    // The song is all handed over; the sink still plays its buffer.
    m_sourceDone = m_sourceDone || m_source->AllServed();
    if (m_sourceDone && !m_ended
        && (m_startUs + played >= m_audio->DurationUs() || steady - m_reportSteadyUs >= kDrainedUs))
        Finish();
}

std::int64_t MusicPlayer::ClockUs()
{
    if (!m_sink || m_ended)
        return m_lastClockUs;
    Sample();
    if (m_ended)
        return m_lastClockUs;
    m_lastClockUs = std::max(m_lastClockUs, std::min(SinkClockUs(), m_audio->DurationUs()));
    return m_lastClockUs;
}

void MusicPlayer::Finish()
{
    m_ended = true;
    m_sampler.stop();
    m_lastClockUs = m_audio->DurationUs();
    emit Ended();
}

void MusicPlayer::OnStateChanged(QAudio::State state)
{
    if (!m_sink)
        return;
    // The end is not taken from here: the sink reports going idle from
    // inside its own work, and the end's handlers stop and delete it, which
    // must not happen under its feet. The sampler finds the end from the
    // clock.
    if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError && !m_starting) {
        const QString reason = m_sink->error() == QAudio::FatalError ? QStringLiteral("The sound output failed.")
                                                                    : QStringLiteral("The sound output broke off.");
        Stop();
        emit Failed(reason);
    }
}
