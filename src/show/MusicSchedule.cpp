/*
 * Computes when a step is due and how many are due by a time, from a frame rate or a sorted beat
 * list. A Start method sets the mode; the queries then change nothing, so callers may ask in any
 * order and skip steps.
 */
#include "MusicSchedule.h"

#include <algorithm>

void MusicSchedule::StartFps(std::int64_t startUs, int fps)
{
    m_mode = MusicStepMode::Fps;
    m_startUs = startUs;
    m_fps = std::max(fps, 1);
    m_beats.clear();
}

void MusicSchedule::StartBeats(std::int64_t startUs, const std::vector<std::int64_t> &beatsUs)
{
    m_mode = MusicStepMode::Beats;
    m_startUs = startUs;
    m_beats.assign(beatsUs.begin(), beatsUs.end());
    std::sort(m_beats.begin(), m_beats.end());
    // A beat exactly at the start stays as step 1; equal beats stay separate steps.
    m_beats.erase(m_beats.begin(), std::lower_bound(m_beats.begin(), m_beats.end(), startUs));
}

std::int64_t MusicSchedule::DueUs(std::int64_t n) const
{
    if (n < 1)
        return -1;
    if (m_mode == MusicStepMode::Beats)
        return n <= static_cast<std::int64_t>(m_beats.size()) ? m_beats[static_cast<std::size_t>(n - 1)] : -1;
    return m_startUs + (n * 1'000'000 + m_fps - 1) / m_fps;
}

std::int64_t MusicSchedule::StepsDueBy(std::int64_t showUs) const
{
    if (m_mode == MusicStepMode::Beats)
        return std::upper_bound(m_beats.begin(), m_beats.end(), showUs) - m_beats.begin();
    // Matches the rounding in DueUs: at 30 fps, 33333 us past the start gives 0 steps, 33334 gives
    // 1.
    if (showUs <= m_startUs)
        return 0;
    // due(n) <= t  <=>  n x 10^6 / fps <= t - start, t whole microseconds.
    return (showUs - m_startUs) * m_fps / 1'000'000;
}

std::int64_t MusicSchedule::StepCount() const
{
    return m_mode == MusicStepMode::Beats ? static_cast<std::int64_t>(m_beats.size()) : -1;
}
