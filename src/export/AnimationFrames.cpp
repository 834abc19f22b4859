#include "AnimationFrames.h"

#include "show/ShowTiming.h"

#include <algorithm>

std::vector<RowSpan> PassSpans(const ShowPlan &plan, std::int64_t startUs, std::int64_t endUs, std::int64_t *originUs)
{
    std::vector<RowSpan> spans;
    std::int64_t origin = -1;
    for (int row = 0; row < plan.Rows(); ++row) {
        std::int64_t start = plan.StartUs(row);
        // No step for the row (past the last beat mark), or none before the
        // song ends (a step due at the very end goes out and is gone at once).
        if (start < 0 || (endUs >= 0 && start >= endUs))
            break;
        std::int64_t end = plan.EndUs(row);
        if (end < 0 || (endUs >= 0 && end > endUs))
            end = endUs;
        if (end < 0)
            break;
        if (end <= startUs)
            continue;   // the next row was due by the start as well
        start = std::max(start, startUs);
        if (origin < 0)
            origin = start;
        spans.push_back({row, start - origin, end - origin});
    }
    if (originUs)
        *originUs = origin;
    return spans;
}

std::vector<RowSpan> FilePass(const ShowTiming &timing, std::int64_t *songFromUs)
{
    const ShowPlan plan(timing.holds, timing.schedule);
    if (!timing.song) {
        if (songFromUs)
            *songFromUs = 0;
        return PassSpans(plan, 0);
    }
    std::int64_t origin = -1;
    std::vector<RowSpan> spans = PassSpans(plan, timing.startUs, timing.songUs, &origin);
    if (songFromUs)
        *songFromUs = std::max<std::int64_t>(origin, 0);
    return spans;
}

// Microseconds to the nearest hundredth of a second (halves up).
static std::int64_t Hundredths(std::int64_t us)
{
    return (us + 5'000) / 10'000;
}

std::vector<GifFrameTiming> GifTimings(const std::vector<RowSpan> &spans)
{
    std::vector<GifFrameTiming> frames;
    if (spans.empty())
        return frames;
    const std::int64_t end = Hundredths(spans.back().endUs);
    if (end <= 0)
        return frames;
    // Every frame but the last is at least kMinGifDelayCs long: a frame that
    // turns out shorter when the next one must start goes into the frame
    // before it (the first into the one after it).
    std::vector<std::int64_t> starts;
    for (const RowSpan &span : spans) {
        const std::int64_t start = Hundredths(span.startUs);
        // A row of two hundredths always has its frame, which is then at
        // least that long however the times round; a shorter one has one
        // only where the frame before it is long enough already.
        const bool keeps = span.endUs - span.startUs >= kMinGifDelayCs * 10'000;
        if (!starts.empty() && start - starts.back() < kMinGifDelayCs) {
            if (!keeps)
                continue;
            frames.pop_back();
            const std::int64_t from = starts.back();
            starts.pop_back();
            if (starts.empty()) {
                frames.push_back({span.row, 0});
                starts.push_back(from);
                continue;
            }
        }
        frames.push_back({span.row, 0});
        starts.push_back(start);
    }
    // A last frame too short to be shown for its time is shown by the one before.
    if (starts.size() > 1 && end - starts.back() < kMinGifDelayCs) {
        frames.pop_back();
        starts.pop_back();
    }
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].delayCs = static_cast<int>((i + 1 < starts.size() ? starts[i + 1] : end) - starts[i]);
    return frames;
}
