#include "BeatMarks.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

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

BeatChange DiffBeatMarks(const std::vector<std::int64_t> &before, const std::vector<std::int64_t> &after)
{
    // Marks may repeat (one dragged onto another): differences of multisets.
    BeatChange change;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(change.removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(change.added));
    return change;
}

void ApplyBeatChange(std::vector<std::int64_t> &beats, const BeatChange &change, bool forward)
{
    const std::vector<std::int64_t> &out = forward ? change.removed : change.added;
    const std::vector<std::int64_t> &in = forward ? change.added : change.removed;
    // Whole lists at a time (Clear beats takes every mark): one merge pass each.
    std::vector<std::int64_t> kept;
    kept.reserve(beats.size() + in.size());
    std::set_difference(beats.begin(), beats.end(), out.begin(), out.end(), std::back_inserter(kept));
    beats.clear();
    std::merge(kept.begin(), kept.end(), in.begin(), in.end(), std::back_inserter(beats));
}
