#include "LinkCapacity.h"

#include "base/Protocol.h"

static constexpr unsigned kBitsPerByte = 10;
static constexpr unsigned kTickBytesPerSecond = 100 * TickMessage.size();

int MaxFramesPerSecond(unsigned baud)
{
    const unsigned bytes = baud / kBitsPerByte;
    if (bytes <= kTickBytesPerSecond)
        return 0;
    return static_cast<int>((bytes - kTickBytesPerSecond) / kLineFrameSize);
}

QString CapacityNote(unsigned baud, int fps)
{
    const int most = MaxFramesPerSecond(baud);
    QString sends;
    if (fps > 0) {
        if (fps <= most)
            return QString();
        sends = QString::number(fps);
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
