#pragma once

#include "AudioFile.h"

#include <QObject>

#include <cstdint>
#include <memory>

class WasapiStream;

// Plays a song through the Windows audio engine: WASAPI in shared mode, event
// driven, on a render thread of its own. Its clock is the song position the
// listener hears: where playing started plus the device's own position
// (IAudioClock), carried on from the moment the device read it to now with
// the performance counter. It never runs backwards and stops at the song's
// end. The same interface as the player on Linux, so that the show and the
// window never ask which one they have.
class MusicPlayer : public QObject
{
    Q_OBJECT
public:
    explicit MusicPlayer(QObject *parent = nullptr);
    ~MusicPlayer() override;

    // Starts the song at `startUs`. False with the reason when the sound
    // system will not play it.
    bool Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, QString *error);
    void Stop();
    bool IsPlaying() const { return m_stream != nullptr && !m_ended; }

    // The song position now, in microseconds; where it stopped after Stop.
    std::int64_t ClockUs();
    // The device's report as it is: start + its position, not carried on to
    // now (where it stopped after Stop).
    std::int64_t SinkClockUs() const;
    std::int64_t DurationUs() const { return m_audio ? m_audio->DurationUs() : 0; }

signals:
    // The song played to its end (not sent for Stop).
    void Ended();
    // Playing broke off: the device went away or stopped taking the song.
    void Failed(const QString &reason);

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
