#include "MidiClockTempo.h"

#include <algorithm>
#include <cmath>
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

namespace {

// The pulses' period: the slope of a straight line through them (least
// squares), over the points `use` marks.
double Slope(const std::deque<std::int64_t> &times, const std::vector<bool> &use, double *intercept)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double origin = static_cast<double>(times.front());
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!use[i])
            continue;
        const double x = static_cast<double>(i);
        const double y = static_cast<double>(times[i]) - origin;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    if (n < 2 || d <= 0)
        return 0;
    const double slope = (n * sxy - sx * sy) / d;
    *intercept = (sy - slope * sx) / n;
    return slope;
}

} // namespace

double MidiClockTempo::Bpm() const
{
    const std::size_t n = m_times.size();
    if (n < 2)
        return 0;
    // A line through every pulse of the last two beats averages out the
    // jitter of pulses timed by a busy machine (or by a JACK cycle); then
    // the pulses far off that line (one came late, or early) are left out
    // and the line drawn again without them.
    std::vector<bool> use(n, true);
    double intercept = 0;
    double slope = Slope(m_times, use, &intercept);
    if (n >= 4) {
        const double origin = static_cast<double>(m_times.front());
        std::vector<double> off(n);
        for (std::size_t i = 0; i < n; ++i)
            off[i] = std::abs(static_cast<double>(m_times[i]) - origin - (intercept + slope * static_cast<double>(i)));
        std::vector<double> sorted = off;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2), sorted.end());
        // Pulses timed to a JACK cycle or by a busy machine stray up to a
        // millisecond or so, in patterns, not at random: only well past that
        // is a pulse out of time.
        const double limit = std::max(4 * sorted[n / 2], 2000.0);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            use[i] = off[i] <= limit;
            kept += use[i] ? 1 : 0;
        }
        if (kept >= 2 && kept < n)
            slope = Slope(m_times, use, &intercept);
    }
    if (slope <= 0)
        return 0;
    return 60'000'000.0 / (slope * kPulsesPerBeat);
}
