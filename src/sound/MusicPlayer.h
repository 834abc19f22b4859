#pragma once

#include "AudioFile.h"

#include <QAudio>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

class QAudioSink;

// Serves a decoded song to the sound sink as raw float PCM, from a start
// position to the end; the sink pulls from it as it plays.
//
// It never tells the sink that the song is over (atEnd() stays false): Qt's
// PulseAudio sink (6.4) answers an end by draining the stream with itself as
// the callback's target and does not cancel that drain when it is stopped,
// so the server's answer can reach it on the sound server's thread after it
// was deleted. Without an end the sink never drains; the player tells the
// end from AllServed() and its clock.
class PcmSource : public QIODevice
{
public:
    PcmSource(std::shared_ptr<const AudioData> audio, std::int64_t startFrame, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override { return false; }
    // All of the song was handed to the sink (it may still be playing it).
    bool AllServed() const { return m_pos >= m_end; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<const AudioData> m_audio;
    std::int64_t m_pos;   // next byte to serve, from the song's beginning
    std::int64_t m_end;
};

// Plays a song through Qt's audio sink in pull mode. Its clock is the song
// position the listener hears: where playing started plus what the sink has
// played (processedUSecs, which the sink corrects for the server's latency
// and carries on between the server's reports). It never runs backwards and
// stops at the song's end.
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
    bool IsPlaying() const { return m_sink != nullptr && !m_ended; }

    // The song position now, in microseconds; where it stopped after Stop.
    std::int64_t ClockUs();
    // The sink's report as it is: start + processedUSecs (0 after Stop).
    std::int64_t SinkClockUs() const;
    std::int64_t DurationUs() const { return m_audio ? m_audio->DurationUs() : 0; }

signals:
    // The song played to its end (not sent for Stop).
    void Ended();
    // Playing broke off: the sound server went away or refused the stream.
    void Failed(const QString &reason);

private:
    void OnStateChanged(QAudio::State state);
    void Sample();
    void Finish();

    std::shared_ptr<const AudioData> m_audio;
    QAudioSink *m_sink = nullptr;
    PcmSource *m_source = nullptr;
    std::int64_t m_startUs = 0;
    bool m_ended = false;
    bool m_starting = false;     // inside the sink's start()
    bool m_sourceDone = false;   // all the song handed over; the sink still plays its buffer
    QElapsedTimer m_steady;
    QTimer m_sampler;
    std::int64_t m_lastReportUs = 0;
    std::int64_t m_reportSteadyUs = 0;   // when the report last moved (steady clock)
    std::int64_t m_lastClockUs = 0;
};
