#pragma once

#include "base/TapTempo.h"

#include <cstdint>
#include <vector>

// Beat marks: song positions in microseconds, kept sorted.

// A tap (T key or the Tap button while the song plays) at song position
// `us` becomes a mark; a mark closer than `mergeUs` is the one the tap
// corrects and makes way. Returns the new mark's index.
int AddBeatMark(std::vector<std::int64_t> &beats, std::int64_t us, std::int64_t mergeUs = 80'000);

// Moves mark `index` to `us`, keeping the marks sorted; returns its new index.
int MoveBeatMark(std::vector<std::int64_t> &beats, int index, std::int64_t us);

// What an edit did to the marks: the marks it took away and those it put
// in (each sorted). A history step keeps this rather than two copies of
// every mark: a drag is one mark out and one in.
struct BeatChange
{
    std::vector<std::int64_t> removed;
    std::vector<std::int64_t> added;

    bool IsEmpty() const { return removed.empty() && added.empty(); }
};

// The change that turns `before` into `after` (both sorted).
BeatChange DiffBeatMarks(const std::vector<std::int64_t> &before, const std::vector<std::int64_t> &after);

// Makes the change (`forward`) or takes it back; the marks stay sorted.
void ApplyBeatChange(std::vector<std::int64_t> &beats, const BeatChange &change, bool forward);
