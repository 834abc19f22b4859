#pragma once

#include "SongOutput.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>

class WasapiStream;

// Plays a song through the Windows audio engine: WASAPI in shared mode, event
// driven, on a render thread of its own. Its clock is the song position the
// listener hears: where playing started plus the device's own position
// (IAudioClock), carried on from the moment the device read it to now with
// the performance counter; before the device has moved, the start less the
// stream's latency still to go.
class WasapiOutput : public SongOutput
{
    Q_OBJECT
public:
    WasapiOutput();
    ~WasapiOutput() override;

    bool Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, QString *error) override;
    void Stop() override;
    bool IsPlaying() const override { return m_stream != nullptr && !m_ended; }
    std::int64_t ClockUs() override;
    std::int64_t DurationUs() const override { return m_audio ? m_audio->DurationUs() : 0; }

private:
    void StreamEnded(quint64 generation);
    void StreamFailed(quint64 generation, const QString &reason);

    std::shared_ptr<const AudioData> m_audio;
    std::unique_ptr<WasapiStream> m_stream;
    std::int64_t m_startUs = 0;
    std::int64_t m_lastClockUs = 0;
    bool m_ended = false;
    // Which Play a report from the render thread belongs to: one that comes
    // after Stop, or after the next Play began, is dropped.
    quint64 m_generation = 0;
};
