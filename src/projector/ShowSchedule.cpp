#include "ShowSchedule.h"

static constexpr std::int64_t kNsPerMs = 1'000'000;

void ShowSchedule::Start(std::int64_t now, int intervalMs)
{
    m_start = now;
    m_steps = 0;
    m_intervalMs = intervalMs > 0 ? intervalMs : 0;
}

int ShowSchedule::NextDelay(std::int64_t now)
{
    const std::int64_t interval = m_intervalMs * kNsPerMs;
    ++m_steps;
    // Too far behind: this step counts as on time, later ones follow it.
    if (now - (m_start + m_steps * interval) > kMaxLagNs)
        m_start = now - m_steps * interval;
    const std::int64_t wait = m_start + (m_steps + 1) * interval - now;
    if (wait <= 0)
        return 0;
    return static_cast<int>((wait + kNsPerMs - 1) / kNsPerMs);
}
