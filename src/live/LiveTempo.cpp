#include "LiveTempo.h"

#include <algorithm>

namespace {

double Clamped(double bpm)
{
    return std::clamp(bpm, kMinLiveBpm, kMaxLiveBpm);
}

} // namespace

LiveTempo::LiveTempo(double bpm) : m_bpm(Clamped(bpm)) {}

bool LiveTempo::Tap(std::int64_t us)
{
    m_taps.Tap(us);
    m_tapBeat = m_taps.Taps() == 1 ? 0 : m_tapBeat + 1;
    const double before = m_bpm;
    if (m_taps.Taps() >= 2)
        m_bpm = Clamped(m_taps.Bpm());
    m_refUs = us;
    m_refBeat = m_tapBeat;
    return m_bpm != before;
}

void LiveTempo::SetBpm(double bpm, std::int64_t us)
{
    const double beat = BeatAt(Grid(), us);
    m_bpm = Clamped(bpm);
    m_refUs = us;
    m_refBeat = beat;
}

void LiveTempo::Align(std::int64_t us, double beat)
{
    m_refUs = us;
    m_refBeat = beat;
}
