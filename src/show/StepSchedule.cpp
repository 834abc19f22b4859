#include "StepSchedule.h"

#include <algorithm>

static constexpr std::int64_t kUsPerSecond = 1'000'000;

StepSchedule StepSchedule::Fps(std::int64_t startUs, int fps)
{
    StepSchedule schedule;
    schedule.m_mode = StepMode::Fps;
    schedule.m_startUs = startUs;
    schedule.m_fps = std::max(fps, 1);
    return schedule;
}

// The steps the marks make, divided: every interval between two marks in
// `steps` equal parts, or every `beats`-th mark (from the song's first).
static std::vector<std::int64_t> DividedBeats(const std::vector<std::int64_t> &marks, BeatDivision division)
{
    const int steps = std::max(division.steps, 1);
    const std::size_t every = static_cast<std::size_t>(std::max(division.beats, 1));
    std::vector<std::int64_t> divided;
    divided.reserve(marks.size() * static_cast<std::size_t>(steps));
    for (std::size_t i = 0; i < marks.size(); i += every) {
        divided.push_back(marks[i]);
        if (i + 1 >= marks.size())
            break;
        const std::int64_t span = marks[i + 1] - marks[i];
        for (int j = 1; j < steps; ++j)
            divided.push_back(marks[i] + span * j / steps);
    }
    return divided;
}

StepSchedule StepSchedule::Beats(std::int64_t startUs, std::vector<std::int64_t> beatsUs, BeatDivision division,
                                 std::int64_t untilUs)
{
    StepSchedule schedule;
    schedule.m_mode = StepMode::Beats;
    schedule.m_startUs = startUs;
    std::sort(beatsUs.begin(), beatsUs.end());
    std::vector<std::int64_t> steps = DividedBeats(beatsUs, division);
    steps.erase(steps.begin(), std::lower_bound(steps.begin(), steps.end(), startUs));
    if (untilUs >= 0)
        steps.erase(std::lower_bound(steps.begin(), steps.end(), untilUs), steps.end());
    schedule.m_beats = std::move(steps);
    return schedule;
}

std::int64_t StepSchedule::DueUs(std::int64_t n) const
{
    if (n < 1)
        return -1;
    if (m_mode == StepMode::Beats)
        return n <= static_cast<std::int64_t>(m_beats.size()) ? m_beats[static_cast<std::size_t>(n - 1)] : -1;
    if (!Paced())
        return m_startUs;
    // Exact for any n: nothing is rounded from one step to the next.
    return m_startUs + n / m_fps * kUsPerSecond + (n % m_fps * kUsPerSecond + m_fps - 1) / m_fps;
}

std::int64_t StepSchedule::StepsDueBy(std::int64_t showUs) const
{
    if (m_mode == StepMode::Beats)
        return std::upper_bound(m_beats.begin(), m_beats.end(), showUs) - m_beats.begin();
    if (showUs <= m_startUs)
        return 0;
    // due(n) <= t  <=>  n x 10^6 / fps <= t - start, t whole microseconds.
    const std::int64_t t = showUs - m_startUs;
    return t / kUsPerSecond * m_fps + t % kUsPerSecond * m_fps / kUsPerSecond;
}

std::int64_t StepSchedule::StepCount() const
{
    return m_mode == StepMode::Beats ? static_cast<std::int64_t>(m_beats.size()) : -1;
}

int StepSchedule::PeakStepsPerSecond() const
{
    if (m_mode == StepMode::Fps)
        return Paced() ? m_fps : 0;
    // Two marks tapped close together are no tempo: the quickest stretch of
    // four intervals (or of all there are) says what the link must carry.
    constexpr std::size_t kStretch = 4;
    if (m_beats.size() < 2)
        return 1;
    const std::size_t intervals = std::min(kStretch, m_beats.size() - 1);
    std::int64_t shortest = -1;
    for (std::size_t i = 0; i + intervals < m_beats.size(); ++i) {
        const std::int64_t span = m_beats[i + intervals] - m_beats[i];
        if (shortest < 0 || span < shortest)
            shortest = span;
    }
    if (shortest <= 0)
        return 0;
    const std::int64_t rate = (static_cast<std::int64_t>(intervals) * kUsPerSecond + shortest - 1) / shortest;
    return rate > kMaxPacedFps ? 0 : static_cast<int>(rate);
}
