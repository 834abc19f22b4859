#pragma once

#include "sound/MusicPlayer.h"
#include "MusicSchedule.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

// A show to music: plays the song and steps the show on the audio clock.
// Step n comes when the song, plus the offset, reaches the schedule's due
// time for it. A step that comes late (a busy machine) is not made up: the
// next step sent is the one due now, so the light stays with the music.
class MusicShow : public QObject
{
    Q_OBJECT
public:
    explicit MusicShow(QObject *parent = nullptr);

    // Plays `audio` from `startUs`; frames go out `offsetUs` earlier than the
    // sound. False with the reason when the song cannot be played.
    bool Start(std::shared_ptr<const AudioData> audio, std::int64_t startUs, std::int64_t offsetUs,
               const MusicSchedule &schedule, QString *error);
    // Stops song and steps; no more signals come.
    void Stop();
    bool IsRunning() const { return m_running; }

    // The song position now (the audio clock), and the last step sent.
    std::int64_t SongUs() { return m_player.ClockUs(); }
    std::int64_t StepsSent() const { return m_sent; }
    MusicPlayer &Player() { return m_player; }

signals:
    // The step the show is at now: 1, 2, ... (numbers skipped ones came late).
    void Step(qint64 n);
    // The song played to its end; the show has stopped.
    void SongEnded();
    // The sound output broke off; the show has stopped.
    void Failed(const QString &reason);

private:
    void tick();
    void arm();

    MusicPlayer m_player;
    MusicSchedule m_schedule;
    QTimer m_timer;
    std::int64_t m_offsetUs = 0;
    std::int64_t m_sent = 0;
    bool m_running = false;
};
