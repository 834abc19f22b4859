#pragma once

#include "ShowClock.h"
#include "sound/MusicPlayer.h"

// A song played through the sound output, its position the show's clock:
// the song position the listener hears plus the offset, how much earlier
// the frames go out than the sound they belong to.
class SongClock : public ShowClock
{
    Q_OBJECT
public:
    SongClock();
    // Starts the song at `startUs`. False with the reason when the sound
    // output will not play it.
    bool Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, std::int64_t offsetUs, QString *error);

    std::int64_t NowUs() override { return m_player.ClockUs() + m_offsetUs; }
    std::int64_t SongUs() override { return m_player.ClockUs(); }
    void WakeAt(std::int64_t atUs) override;
    void CancelWake() override;
    void Stop() override;
    MusicPlayer &Player() { return m_player; }

private:
    MusicPlayer m_player;
    QTimer m_timer;
    std::int64_t m_offsetUs = 0;
};
