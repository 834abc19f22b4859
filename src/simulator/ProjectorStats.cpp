#include "ProjectorStats.h"

#include <algorithm>

ProjectorStats::ProjectorStats(bool keepFrames) : m_keepFrames(keepFrames) {}

void ProjectorStats::AddBytes(std::size_t count, double atMs)
{
    if (count == 0)
        return;
    if (m_firstByteMs < 0)
        m_firstByteMs = atMs;
    m_lastByteMs = atMs;
    m_bytes += count;
}

void ProjectorStats::AddTick(double atMs)
{
    ++m_ticks;
    m_lastTickMs = atMs;
    m_tickTimes.push_back(atMs);
    while (!m_tickTimes.empty() && m_tickTimes.front() < atMs - kRateWindowMs)
        m_tickTimes.pop_front();
}

void ProjectorStats::AddFrame(const LinePattern &cells, double atMs)
{
    ++m_frames;
    m_frameTimes.push_back(atMs);
    while (!m_frameTimes.empty() && m_frameTimes.front() < atMs - kIntervalWindowMs)
        m_frameTimes.pop_front();
    if (m_trace.size() == static_cast<std::size_t>(kTraceRows))
        m_trace.pop_front();
    m_trace.push_back(cells);
    if (m_keepFrames)
        m_kept.push_back({atMs, cells});
}

int ProjectorStats::CountSince(const std::deque<double> &times, double sinceMs)
{
    const auto first = std::lower_bound(times.begin(), times.end(), sinceMs);
    return static_cast<int>(times.end() - first);
}

double ProjectorStats::FramesPerSecond(double nowMs) const
{
    return CountSince(m_frameTimes, nowMs - kRateWindowMs) * 1000.0 / kRateWindowMs;
}

double ProjectorStats::TicksPerSecond(double nowMs) const
{
    return CountSince(m_tickTimes, nowMs - kRateWindowMs) * 1000.0 / kRateWindowMs;
}

ProjectorStats::Intervals ProjectorStats::FrameIntervals(double nowMs) const
{
    Intervals result;
    const auto first = std::lower_bound(m_frameTimes.begin(), m_frameTimes.end(), nowMs - kIntervalWindowMs);
    std::vector<double> gaps;
    for (auto it = first; it != m_frameTimes.end() && it + 1 != m_frameTimes.end(); ++it)
        gaps.push_back(*(it + 1) - *it);
    if (gaps.empty())
        return result;
    std::sort(gaps.begin(), gaps.end());
    auto at = [&](double p) { return gaps[static_cast<std::size_t>(p * static_cast<double>(gaps.size() - 1) + 0.5)]; };
    result.p50 = at(0.50);
    result.p99 = at(0.99);
    result.count = static_cast<int>(gaps.size());
    return result;
}

bool ProjectorStats::Silent(double nowMs) const
{
    return m_lastTickMs < 0 || nowMs - m_lastTickMs > kSilentMs;
}
