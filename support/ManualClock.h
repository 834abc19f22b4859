#pragma once

// Show clocks on simulated time: a test moves the time on and the show steps
// as a punctual timer would step it, or finds a stall when the time jumps.

#include "show/ShowClock.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace lumiplex_test {

class ManualClock : public ShowClock
{
public:
    explicit ManualClock(std::int64_t nowUs = 0) : m_nowUs(nowUs) {}

    std::int64_t NowUs() override { return m_nowUs; }
    void WakeAt(std::int64_t atUs) override
    {
        m_armed = true;
        m_wakeUs = atUs;
    }
    void CancelWake() override { m_armed = false; }
    std::int64_t SongUs() override { return m_song ? m_nowUs - m_offsetUs : -1; }

    // The time runs on to `us` later, waking whoever asked at each moment
    // they asked for, in order, as a punctual timer does.
    // A test that turns the event loop while a show steps (reading the far
    // end) may see the show start over on a clock of its own, and this one
    // go: the time then stops here.
    void Run(std::int64_t us)
    {
        const QPointer<ManualClock> alive(this);
        const std::int64_t until = m_nowUs + us;
        while (m_armed && m_wakeUs <= until) {
            m_nowUs = std::max(m_nowUs, m_wakeUs);
            m_armed = false;
            emit Woken();
            if (!alive)
                return;
        }
        m_nowUs = until;
    }
    // The time jumps `us` on with nobody woken on the way (the machine
    // stalled), then whoever was due is woken once.
    void Stall(std::int64_t us)
    {
        m_nowUs += us;
        if (m_armed && m_wakeUs <= m_nowUs) {
            m_armed = false;
            emit Woken();
        }
    }
    bool Armed() const { return m_armed; }
    std::int64_t WakeUs() const { return m_wakeUs; }

    // As a song's clock: the song is at the time less the offset.
    void PlaySong(std::int64_t offsetUs)
    {
        m_song = true;
        m_offsetUs = offsetUs;
    }
    void EndSong() { emit Ended(); }

private:
    std::int64_t m_nowUs;
    std::int64_t m_wakeUs = 0;
    bool m_armed = false;
    bool m_song = false;
    std::int64_t m_offsetUs = 0;
};

// Hands the window manual clocks and keeps them in reach of the test: the
// latest one made is the running show's.
class ManualClocks : public ShowClocks
{
public:
    std::unique_ptr<ShowClock> Steady() override
    {
        auto clock = std::make_unique<ManualClock>();
        m_latest = clock.get();
        return clock;
    }
    // A song "plays" silently on simulated time from `startUs`.
    std::unique_ptr<ShowClock> Song(std::shared_ptr<const AudioData>, std::int64_t startUs, std::int64_t offsetUs,
                                    QString *) override
    {
        auto clock = std::make_unique<ManualClock>(startUs + offsetUs);
        clock->PlaySong(offsetUs);
        m_latest = clock.get();
        return clock;
    }
    // The clock of the show started last (it goes with the show; do not
    // keep it past the show's end).
    ManualClock &Latest() { return *m_latest; }
    bool HasLatest() const { return m_latest != nullptr; }

private:
    ManualClock *m_latest = nullptr;
};

} // namespace lumiplex_test
