#include "SongClock.h"

SongClock::SongClock(std::unique_ptr<SongOutput> output) : m_player(std::move(output))
{
    connect(&m_wake, &PreciseWake::Woken, this, &ShowClock::Woken);
    // Reading the player's clock may find the song over and say so at once:
    // the end is told from the event loop, never from inside a clock read.
    connect(m_player.get(), &SongOutput::Ended, this, &ShowClock::Ended, Qt::QueuedConnection);
    connect(m_player.get(), &SongOutput::Failed, this, &ShowClock::Failed, Qt::QueuedConnection);
}

bool SongClock::Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, std::int64_t offsetUs,
                     QString *error)
{
    m_offsetUs = offsetUs;
    m_lastReadUs = -1;
    m_startUs = audio ? FrameUs(*audio, StartFrameOf(*audio, startUs)) : 0;
    return m_player->Play(std::move(audio), startUs, error);
}

void SongClock::WakeAt(std::int64_t atUs)
{
    // The wake-up runs on the steady clock and the song on the sound card's:
    // the one woken reads the song's time and, if early, sleeps again. The
    // song's clock may jump ahead as the sound output reports (the first
    // sample heard sooner than the time to go said), so it is read again at
    // least every 10 ms. A clock that has not moved since it was last read
    // is held (the sound has not started, ran dry, or the server is silent):
    // it is looked at again a little later, not over and over.
    const std::int64_t now = NowUs();
    std::int64_t wait = std::min(atUs - now, kMostWaitUs);
    if (wait > 0 && now == m_lastReadUs)
        wait = std::max(wait, kHeldLookUs);
    m_lastReadUs = now;
    m_wake.WakeIn(wait);
}

void SongClock::CancelWake()
{
    m_wake.Cancel();
}

void SongClock::Stop()
{
    m_wake.Cancel();
    m_player->Stop();
}
