#include "LinkCapacity.h"

#include "Protocol.h"

static constexpr unsigned kBitsPerByte = 10;
static constexpr unsigned kTickBytesPerSecond = 100 * TickMessage.size();

int MaxFramesPerSecond(unsigned baud)
{
    const unsigned bytes = baud / kBitsPerByte;
    if (bytes <= kTickBytesPerSecond)
        return 0;
    return static_cast<int>((bytes - kTickBytesPerSecond) / kLineFrameSize);
}

QString CapacityNote(unsigned baud, int intervalMs)
{
    const int most = MaxFramesPerSecond(baud);
    // An interval of 0 steps as fast as the event loop allows: above 1000.
    QString sends;
    if (intervalMs > 0) {
        const int steps = 1000 / intervalMs;
        if (steps <= most)
            return QString();
        sends = QString::number(steps);
    } else {
        if (most > 1000)
            return QString();
        sends = QStringLiteral("more than 1000");
    }
    return QStringLiteral("At %1 baud the link carries at most %2 frames per second; this show sends %3")
        .arg(baud)
        .arg(most)
        .arg(sends);
}
