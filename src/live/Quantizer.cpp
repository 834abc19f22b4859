#include "Quantizer.h"

#include <algorithm>
#include <cmath>

namespace {

// Within this much of a boundary a time counts as on it: the tempo's
// arithmetic must not push a press that is exactly on a beat a whole beat on.
constexpr double kOnBoundaryBeats = 1e-6;

// The pace of marks i and i + 1, in microseconds per beat.
double MarkInterval(const std::vector<std::int64_t> &marks, std::size_t i)
{
    return static_cast<double>(std::max<std::int64_t>(1, marks[i + 1] - marks[i]));
}

} // namespace

double BeatAt(const BeatGrid &grid, std::int64_t us)
{
    if (grid.UsesMarks()) {
        const std::vector<std::int64_t> &marks = *grid.marks;
        const std::size_t last = marks.size() - 1;
        if (us <= marks.front())
            return static_cast<double>(us - marks.front()) / MarkInterval(marks, 0);
        if (us >= marks.back())
            return static_cast<double>(last) + static_cast<double>(us - marks.back()) / MarkInterval(marks, last - 1);
        const std::size_t i =
            static_cast<std::size_t>(std::upper_bound(marks.begin(), marks.end(), us) - marks.begin()) - 1;
        return static_cast<double>(i) + static_cast<double>(us - marks[i]) / MarkInterval(marks, i);
    }
    if (grid.bpm <= 0)
        return 0;
    return grid.refBeat + static_cast<double>(us - grid.refUs) * grid.bpm / 60'000'000.0;
}

std::int64_t TimeOfBeat(const BeatGrid &grid, double beat)
{
    if (grid.UsesMarks()) {
        const std::vector<std::int64_t> &marks = *grid.marks;
        const std::size_t last = marks.size() - 1;
        if (beat <= 0)
            return marks.front() + std::llround(beat * MarkInterval(marks, 0));
        if (beat >= static_cast<double>(last))
            return marks.back() + std::llround((beat - static_cast<double>(last)) * MarkInterval(marks, last - 1));
        const std::size_t i = static_cast<std::size_t>(beat);
        return marks[i] + std::llround((beat - static_cast<double>(i)) * MarkInterval(marks, i));
    }
    if (grid.bpm <= 0)
        return grid.refUs;
    return grid.refUs + std::llround((beat - grid.refBeat) * 60'000'000.0 / grid.bpm);
}

namespace {

// The first multiple of `every` beats at or after `nowUs`.
std::int64_t NextOnBeats(const BeatGrid &grid, std::int64_t nowUs, double every)
{
    const double at = BeatAt(grid, nowUs) / every;
    const double next = std::ceil(at - kOnBoundaryBeats / every) * every;
    return std::max(nowUs, TimeOfBeat(grid, next));
}

// Floor division for times before the origin too.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::int64_t QuantizedStartUs(Quantize quantize, std::int64_t nowUs, const BeatGrid &beats,
                              const StepGrid &steps, int beatsPerBar)
{
    switch (quantize) {
    case Quantize::Off:
        return nowUs;
    case Quantize::Step:
        if (steps.stepsPerBeat > 0)
            return beats.IsValid() ? NextOnBeats(beats, nowUs, 1.0 / steps.stepsPerBeat) : nowUs;
        if (steps.periodUs > 0) {
            const std::int64_t since = nowUs - steps.originUs;
            const std::int64_t n = FloorDiv(since, steps.periodUs);
            const std::int64_t onStep = steps.originUs + n * steps.periodUs;
            return onStep == nowUs ? nowUs : onStep + steps.periodUs;
        }
        return nowUs;
    case Quantize::Beat:
        return beats.IsValid() ? NextOnBeats(beats, nowUs, 1.0) : nowUs;
    case Quantize::Bar:
        return beats.IsValid() ? NextOnBeats(beats, nowUs, std::max(1, beatsPerBar)) : nowUs;
    }
    return nowUs;
}
