#include "LinkQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void LinkQueue::PushTick()
{
    for (int i = 0; i < m_count; ++i)
        if (!m_messages[i].IsFrame())
            return;
    Message &tick = m_messages[m_count++];
    std::memcpy(tick.bytes.data(), TickMessage.data(), TickMessage.size());
    tick.size = static_cast<int>(TickMessage.size());
}

void LinkQueue::PushFrame(const LineFrame &frame)
{
    int at = 0;
    while (at < m_count && !m_messages[at].IsFrame())
        ++at;
    if (at < m_count)
        ++m_skipped;
    else
        ++m_count;
    Message &message = m_messages[at];
    std::memcpy(message.bytes.data(), frame.data(), frame.size());
    message.size = kLineFrameSize;
}

LinkQueue::Message LinkQueue::Take()
{
    if (m_count == 0)
        return Message{};
    const Message first = m_messages[0];
    for (int i = 1; i < m_count; ++i)
        m_messages[i - 1] = m_messages[i];
    --m_count;
    return first;
}

LineBudget::LineBudget(unsigned baud)
    : m_nsPerByte(10e9 / std::max(1u, baud))
{
    const int slack = std::max(static_cast<int>(std::ceil(kSlackNs / m_nsPerByte)), kLineFrameSize);
    m_bytes = kLineFrameSize + static_cast<int>(TickMessage.size()) + slack;
}

std::int64_t LineBudget::BacklogNs(int driverHolds, std::int64_t now) const
{
    const std::int64_t ours = m_lineFree - now;
    const std::int64_t driver = driverHolds > 0 ? static_cast<std::int64_t>(driverHolds * m_nsPerByte) : 0;
    return std::max<std::int64_t>({ours, driver, 0});
}

std::int64_t LineBudget::WaitNs(int size, int driverHolds, std::int64_t now) const
{
    const auto room = static_cast<std::int64_t>((m_bytes - size) * m_nsPerByte);
    return std::max<std::int64_t>(BacklogNs(driverHolds, now) - room, 0);
}

void LineBudget::HandedOver(int size, std::int64_t now)
{
    m_lineFree = std::max(m_lineFree, now) + static_cast<std::int64_t>(size * m_nsPerByte);
}

std::int64_t LineBudget::DrainNs(int driverHolds, std::int64_t now) const
{
    return BacklogNs(driverHolds, now);
}
