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

QString CapacityNote(unsigned baud, int fps, std::uint64_t skipped)
{
    const int most = MaxFramesPerSecond(baud);
    QString note = QStringLiteral("At %1 baud the link carries at most %2 frames per second").arg(baud).arg(most);
    if (fps > 0 && (fps > most || skipped > 0))
        note += QStringLiteral("; this show sends %1").arg(fps);
    else if (fps == 0 && (most <= 1000 || skipped > 0))
        note += QStringLiteral("; this show sends more than 1000");
    else if (skipped == 0)
        return QString();
    if (skipped == 1)
        note += QStringLiteral("; 1 frame skipped");
    else if (skipped > 1)
        note += QStringLiteral("; %1 frames skipped").arg(skipped);
    return note;
}
