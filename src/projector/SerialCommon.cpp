/*
 * Both platforms' ports share these checks of a baud text and limits on a write's duration.
 */
#include "SerialPort.h"

bool ParseBaudText(const QString &text, unsigned *baud)
{
    // Ten digits suffice for 4294967295 and cannot overflow the 64-bit sum.
    if (text.isEmpty() || text.size() > 10)
        return false;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<quint64>(c.unicode() - u'0');
    }
    if (value == 0 || value > 0xFFFFFFFFull)
        return false;
    *baud = static_cast<unsigned>(value);
    return true;
}

int WriteDeadlineMs(int length, unsigned baud)
{
    // Rounded up: 100 bytes at 9600 baud give 105 ms, 410 in all.
    const quint64 lineMs = baud ? (static_cast<quint64>(length) * 10u * 1000u + baud - 1) / baud : 0;
    const quint64 total = 2 * lineMs + 200;
    return total > 60000 ? 60000 : static_cast<int>(total);
}
