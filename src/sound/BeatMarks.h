#pragma once

#include <cstdint>
#include <vector>

// Beat marks: song positions in microseconds, kept sorted.

// A tap (T key or the Tap button while the song plays) at song position
// `us` becomes a mark; a mark closer than `mergeUs` is the one the tap
// corrects and makes way. Returns the new mark's index.
int AddBeatMark(std::vector<std::int64_t> &beats, std::int64_t us, std::int64_t mergeUs = 80'000);

// Moves mark `index` to `us`, keeping the marks sorted; returns its new index.
int MoveBeatMark(std::vector<std::int64_t> &beats, int index, std::int64_t us);

// The tempo the taps give: beats per minute from the median of the last
// intervals between taps, 0 until there are two taps. Taps more than two
// seconds apart start a new count.
class TapTempo
{
public:
    void Tap(std::int64_t us);
    double Bpm() const;
    void Reset() { m_taps.clear(); }

private:
    std::vector<std::int64_t> m_taps;
};
