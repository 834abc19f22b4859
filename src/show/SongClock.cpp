#include "SongClock.h"

SongClock::SongClock(std::unique_ptr<SongOutput> output) : m_player(std::move(output))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ShowClock::Woken);
    // Reading the player's clock may find the song over and say so at once:
    // the end is told from the event loop, never from inside a clock read.
    connect(m_player.get(), &SongOutput::Ended, this, &ShowClock::Ended, Qt::QueuedConnection);
    connect(m_player.get(), &SongOutput::Failed, this, &ShowClock::Failed, Qt::QueuedConnection);
}

bool SongClock::Play(std::shared_ptr<const AudioData> audio, std::int64_t startUs, std::int64_t offsetUs,
                     QString *error)
{
    m_offsetUs = offsetUs;
    m_startUs = audio ? FrameUs(*audio, StartFrameOf(*audio, startUs)) : 0;
    return m_player->Play(std::move(audio), startUs, error);
}

void SongClock::WakeAt(std::int64_t atUs)
{
    // The timer runs on the steady clock and the song on the sound card's:
    // the one woken reads the song's time and, if early, sleeps again.
    m_timer.start(WaitMs(atUs, NowUs()));
}

void SongClock::CancelWake()
{
    m_timer.stop();
}

void SongClock::Stop()
{
    m_timer.stop();
    m_player->Stop();
}
