#include "LinePacer.h"

#include <algorithm>

namespace {
constexpr double kBacklogMs = 1000;   // catching up is bounded by this much line time
}

void LinePacer::SetBaud(unsigned baud)
{
    m_perMs = std::max(1u, baud) / 10000.0;
}

std::size_t LinePacer::Allowance(double nowMs)
{
    if (m_lastMs >= 0 && nowMs > m_lastMs)
        m_credit += (nowMs - m_lastMs) * m_perMs;
    m_lastMs = std::max(m_lastMs, nowMs);
    const double cap = m_idle ? kFifoBytes : std::max(kFifoBytes, m_perMs * kBacklogMs);
    m_credit = std::min(m_credit, cap);
    return m_credit < 1 ? 0 : static_cast<std::size_t>(m_credit);
}

void LinePacer::Take(std::size_t bytes, bool drained)
{
    m_credit -= static_cast<double>(bytes);
    m_idle = drained;
}

double LinePacer::MsUntil(std::size_t bytes) const
{
    const double missing = static_cast<double>(bytes) - m_credit;
    return missing <= 0 ? 0 : missing / m_perMs;
}
