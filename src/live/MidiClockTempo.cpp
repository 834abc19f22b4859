#include "MidiClockTempo.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t kWindow = 2 * MidiClockTempo::kPulsesPerBeat + 1;
constexpr std::int64_t kPauseUs = 1'000'000;

} // namespace

void MidiClockTempo::Pulse(std::int64_t us)
{
    if (!m_times.empty() && (us < m_times.back() || us - m_times.back() > kPauseUs))
        m_times.clear();
    m_times.push_back(us);
    if (m_times.size() > kWindow)
        m_times.pop_front();
    ++m_count;
}

void MidiClockTempo::Start()
{
    m_count = 0;
}

void MidiClockTempo::Reset()
{
    m_times.clear();
    m_count = 0;
}

double MidiClockTempo::Bpm() const
{
    const std::size_t n = m_times.size();
    if (n < 2)
        return 0;
    // Spans of a beat where there are enough pulses; before that, of as
    // many pulses as have come.
    const std::size_t lag = std::min<std::size_t>(kPulsesPerBeat, n - 1);
    std::vector<std::int64_t> spans;
    spans.reserve(n - lag);
    for (std::size_t i = 0; i + lag < n; ++i)
        spans.push_back(m_times[i + lag] - m_times[i]);
    // The mean of the middle half: a late pulse's two spans (one long, one
    // short) fall away at the ends, while the rest average out the jitter
    // of pulses read off a busy machine.
    std::sort(spans.begin(), spans.end());
    const std::size_t drop = spans.size() / 4;
    double sum = 0;
    for (std::size_t i = drop; i < spans.size() - drop; ++i)
        sum += static_cast<double>(spans[i]);
    const double span = sum / static_cast<double>(spans.size() - 2 * drop);
    if (span <= 0)
        return 0;
    const double pulseUs = span / static_cast<double>(lag);
    return 60'000'000.0 / (pulseUs * kPulsesPerBeat);
}
