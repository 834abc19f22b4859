#pragma once

#include <cstdint>

// When the steps of a show are due: step n (1, 2, ...) at start + n x 1000 /
// FPS ms, worked out afresh from the start for every step, so the show runs
// at exactly the rate typed however long it plays (whole-millisecond steps
// would play 60 FPS at 62.5). A step that runs late does not move the ones
// after it; a timer re-armed from "now" loses each late moment for good.
//
// Times are nanoseconds on any steady clock.
class ShowSchedule
{
public:
    // Above this rate steps come as fast as the event loop allows.
    static constexpr int kMaxPacedFps = 1000;
    // A step that far behind its due time (a suspended machine, a stalled
    // system) gives up the steps missed instead of running them in a burst:
    // the schedule starts afresh from it.
    static constexpr std::int64_t kMaxLagNs = 100'000'000;

    // The show starts at `now` at `fps` (1 or more) steps a second; the
    // first step is due one step later.
    void Start(std::int64_t now, int fps);

    // A step is running at `now`: returns how many milliseconds to wait for
    // the next one, 0 when it is due already. Rounded up, so a step never runs
    // before its time.
    int NextDelay(std::int64_t now);

    // The delay until the first step.
    int FirstDelay() const;
    int Fps() const { return m_fps; }
    // Steps a second as the show paces them; 0 when unpaced (above 1000).
    int PacedFps() const { return m_fps > kMaxPacedFps ? 0 : m_fps; }
    // Steps run so far.
    std::int64_t Steps() const { return m_steps; }

private:
    // Nanoseconds from the start to step n.
    std::int64_t Offset(std::int64_t n) const;
    int DelayUntil(std::int64_t due, std::int64_t now) const;

    std::int64_t m_start = 0;
    std::int64_t m_steps = 0;
    int m_fps = 1;
};
