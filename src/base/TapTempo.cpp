#include "TapTempo.h"

#include <algorithm>

void TapTempo::Tap(std::int64_t us)
{
    if (!m_taps.empty() && (us <= m_taps.back() || us - m_taps.back() > 2'000'000))
        m_taps.clear();
    m_taps.push_back(us);
    if (m_taps.size() > 9)
        m_taps.erase(m_taps.begin());
}

double TapTempo::Bpm() const
{
    if (m_taps.size() < 2)
        return 0;
    std::vector<std::int64_t> intervals;
    for (std::size_t i = 1; i < m_taps.size(); ++i)
        intervals.push_back(m_taps[i] - m_taps[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    return 60'000'000.0 / static_cast<double>(intervals[intervals.size() / 2]);
}
