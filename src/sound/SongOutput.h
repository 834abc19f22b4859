#pragma once

#include "AudioFile.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>

// Plays a decoded song through the system's sound output and says which
// moment of it the listener hears: the clock a show to music steps on. One
// implementation per system, made by MakeSongOutput; the show and the
// window know only this.
class SongOutput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SongOutput() override = default;

    // Starts the song at `startUs` (a song already playing stops first).
    // False with the reason when the sound output will not play it; Failed
    // is not sent for that.
    virtual bool Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, QString *error) = 0;
    // Stops the sound at once; neither Ended nor Failed follows.
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;

    // The song position heard now, in microseconds. From Play until the
    // first sample is heard it reads the start less the time still to go
    // until then (as the sound output reports it, its own latency and a
    // wireless speaker's included), so that whatever is laid on this clock
    // waits for the sound; then the sample being heard. It never runs
    // backwards, stops at the song's end, and stays where the song was
    // after Stop or Failed.
    virtual std::int64_t ClockUs() = 0;
    // The song's length; 0 before the first Play.
    virtual std::int64_t DurationUs() const = 0;

signals:
    // The song's last sample was heard (not sent for Stop).
    void Ended();
    // Playing broke off: the sound output went away or refused the song.
    // Sent once; the output has stopped.
    void Failed(const QString &reason);
};

// The sound output of this system: PulseAudio's (or PipeWire's PulseAudio
// server) on Linux, WASAPI on Windows.
std::unique_ptr<SongOutput> MakeSongOutput();

// The frame a song played from `startUs` starts at (within the song).
inline std::int64_t StartFrameOf(const AudioData &audio, std::int64_t startUs)
{
    return std::clamp<std::int64_t>(startUs, 0, audio.DurationUs()) * audio.sampleRate / 1'000'000;
}

// Where a frame lies in the song, in microseconds.
inline std::int64_t FrameUs(const AudioData &audio, std::int64_t frame)
{
    return audio.sampleRate > 0 ? frame * 1'000'000 / audio.sampleRate : 0;
}
