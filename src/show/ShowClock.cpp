#include "ShowClock.h"

#include "SongClock.h"

#include <chrono>

static std::int64_t SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SteadyClock::SteadyClock() : m_originUs(SteadyUs())
{
    connect(&m_wake, &PreciseWake::Woken, this, &ShowClock::Woken);
}

std::int64_t SteadyClock::NowUs()
{
    return SteadyUs() - m_originUs;
}

void SteadyClock::WakeAt(std::int64_t atUs)
{
    // To the tenth of a millisecond: a frame that leaves early by its time
    // on the line (about a millisecond at the faster speeds) leaves then.
    m_wake.WakeIn(atUs - NowUs());
}

void SteadyClock::CancelWake()
{
    m_wake.Cancel();
}

std::unique_ptr<ShowClock> SystemClocks::Steady()
{
    return std::make_unique<SteadyClock>();
}

std::unique_ptr<ShowClock> SystemClocks::Song(std::shared_ptr<const AudioData> audio, std::int64_t startUs,
                                              std::int64_t offsetUs, QString *error)
{
    auto clock = std::make_unique<SongClock>();
    if (!clock->Play(std::move(audio), startUs, offsetUs, error))
        return nullptr;
    return clock;
}
