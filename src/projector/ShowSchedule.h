#pragma once

#include <cstdint>

// When the steps of a show are due: step n (1, 2, ...) at start + n x
// interval, whole milliseconds. A step that runs late does not move the ones
// after it, so the show keeps its rate however late a single wake-up comes;
// a timer re-armed from "now" loses each late moment for good.
//
// Times are nanoseconds on any steady clock.
class ShowSchedule
{
public:
    // A step that far behind its due time (a suspended machine, a stalled
    // system) gives up the steps missed instead of running them in a burst:
    // the schedule starts afresh from it.
    static constexpr std::int64_t kMaxLagNs = 100'000'000;

    // The show starts at `now`; the first step is due one interval later.
    void Start(std::int64_t now, int intervalMs);

    // A step is running at `now`: returns how many milliseconds to wait for
    // the next one, 0 when it is due already. Rounded up, so a step never runs
    // before its time.
    int NextDelay(std::int64_t now);

    // The delay until the first step.
    int FirstDelay() const { return m_intervalMs; }
    int IntervalMs() const { return m_intervalMs; }
    // Steps run so far.
    std::int64_t Steps() const { return m_steps; }

private:
    std::int64_t m_start = 0;
    std::int64_t m_steps = 0;
    int m_intervalMs = 0;
};
