#pragma once

#include "SongOutput.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>

class PulseStream;

// Plays a song through the sound server with PulseAudio's client library
// (PulseAudio itself, or PipeWire's PulseAudio server), on the library's
// own thread. The buffer is kept short (about 50 ms from write to speaker),
// so a song starts at once. The clock is what is heard: the player asks the
// server every 10 ms how far it has read the song and how long a sample
// still takes to be heard from there (the sink's latency: a wireless
// speaker's too), and carries the latest answer on with the steady clock.
class PulseOutput : public SongOutput
{
    Q_OBJECT
public:
    PulseOutput();
    ~PulseOutput() override;

    bool Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, QString *error) override;
    void Stop() override;
    bool IsPlaying() const override { return m_stream != nullptr; }
    std::int64_t ClockUs() override;
    std::int64_t DurationUs() const override { return m_audio ? m_audio->DurationUs() : 0; }

private:
    void StreamEnded(quint64 generation);
    void StreamFailed(quint64 generation, const QString &reason);

    std::shared_ptr<const AudioData> m_audio;
    std::unique_ptr<PulseStream> m_stream;
    std::int64_t m_startUs = 0;
    std::int64_t m_lastClockUs = 0;
    // Which Play a report from the library's thread belongs to: one that
    // comes after Stop, or after the next Play began, is dropped.
    quint64 m_generation = 0;
};
