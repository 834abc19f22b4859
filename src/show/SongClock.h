#pragma once

#include "PreciseWake.h"
#include "ShowClock.h"
#include "sound/SongOutput.h"

#include <memory>

// A song played through the sound output, its position the show's clock:
// the song position the listener hears plus the offset, how much earlier
// the frames go out than the sound they belong to. Until the first sample
// is heard the clock reads less than the start, so the show's first steps
// wait for the sound.
class SongClock : public ShowClock
{
    Q_OBJECT
public:
    // Plays through `output` (the system's own by default).
    explicit SongClock(std::unique_ptr<SongOutput> output = MakeSongOutput());
    // Starts the song at `startUs`. False with the reason when the sound
    // output will not play it.
    bool Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, std::int64_t offsetUs, QString *error);

    std::int64_t NowUs() override { return m_player->ClockUs() + m_offsetUs; }
    // Where the song is: its start until the first sample is heard.
    std::int64_t SongUs() override { return std::max(m_player->ClockUs(), m_startUs); }
    void WakeAt(std::int64_t atUs) override;
    void CancelWake() override;
    void Stop() override;
    SongOutput &Player() { return *m_player; }

private:
    std::unique_ptr<SongOutput> m_player;
    // How long a wake-up waits at most, and how soon a held clock is
    // looked at again.
    static constexpr std::int64_t kMostWaitUs = 10'000;
    static constexpr std::int64_t kHeldLookUs = 5'000;

    PreciseWake m_wake;
    std::int64_t m_lastReadUs = -1;   // the clock when a wake-up was last asked for
    std::int64_t m_offsetUs = 0;
    std::int64_t m_startUs = 0;
};
