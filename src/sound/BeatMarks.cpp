#include "BeatMarks.h"

#include <algorithm>
#include <cstdlib>

int AddBeatMark(std::vector<std::int64_t> &beats, std::int64_t us, std::int64_t mergeUs)
{
    auto at = std::lower_bound(beats.begin(), beats.end(), us);
    // The nearest mark on either side, if it is close enough to be corrected.
    auto nearest = beats.end();
    if (at != beats.end() && *at - us < mergeUs)
        nearest = at;
    if (at != beats.begin() && us - *(at - 1) < mergeUs && (nearest == beats.end() || us - *(at - 1) < *at - us))
        nearest = at - 1;
    if (nearest != beats.end())
        at = beats.erase(nearest);
    at = std::lower_bound(beats.begin(), beats.end(), us);
    const auto added = beats.insert(at, us);
    return static_cast<int>(added - beats.begin());
}

int MoveBeatMark(std::vector<std::int64_t> &beats, int index, std::int64_t us)
{
    if (index < 0 || index >= static_cast<int>(beats.size()))
        return -1;
    beats.erase(beats.begin() + index);
    const auto added = beats.insert(std::lower_bound(beats.begin(), beats.end(), us), us);
    return static_cast<int>(added - beats.begin());
}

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
