#include "ShowSchedule.h"

static constexpr std::int64_t kNsPerMs = 1'000'000;
static constexpr std::int64_t kNsPerSecond = 1'000'000'000;

void ShowSchedule::Start(std::int64_t now, int fps)
{
    m_start = now;
    m_steps = 0;
    m_fps = fps > 0 ? fps : 1;
}

std::int64_t ShowSchedule::Offset(std::int64_t n) const
{
    if (m_fps > kMaxPacedFps)
        return 0;
    // Exact to the nanosecond for any n: no rounding is carried from step to step.
    return n / m_fps * kNsPerSecond + n % m_fps * kNsPerSecond / m_fps;
}

int ShowSchedule::DelayUntil(std::int64_t due, std::int64_t now) const
{
    const std::int64_t wait = due - now;
    if (wait <= 0)
        return 0;
    return static_cast<int>((wait + kNsPerMs - 1) / kNsPerMs);
}

int ShowSchedule::FirstDelay() const
{
    return DelayUntil(m_start + Offset(1), m_start);
}

int ShowSchedule::NextDelay(std::int64_t now)
{
    ++m_steps;
    // Too far behind: this step counts as on time, later ones follow it.
    if (now - (m_start + Offset(m_steps)) > kMaxLagNs)
        m_start = now - Offset(m_steps);
    return DelayUntil(m_start + Offset(m_steps + 1), now);
}
