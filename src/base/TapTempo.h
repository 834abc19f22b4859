#pragma once

#include <cstdint>
#include <vector>

// The tempo the taps give: beats per minute from the median of the last
// intervals between taps, 0 until there are two taps. Taps more than two
// seconds apart start a new count. Beat marks tapped into a song and the
// live tempo both count taps this way.
class TapTempo
{
public:
    void Tap(std::int64_t us);
    double Bpm() const;
    void Reset() { m_taps.clear(); }
    // How many taps the current count has.
    int Taps() const { return static_cast<int>(m_taps.size()); }

private:
    std::vector<std::int64_t> m_taps;
};
