#include "LineSettings.h"

#include <QStringList>

#include <termios.h>

LineSettings LineSettingsFromTermios(unsigned iflag, unsigned oflag, unsigned cflag, unsigned lflag, unsigned speed)
{
    LineSettings line;
    line.baud = speed;
    switch (cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
    }
    if (!(cflag & PARENB))
        line.parity = 'N';
    else if (cflag & CMSPAR)
        line.parity = (cflag & PARODD) ? 'M' : 'S';
    else
        line.parity = (cflag & PARODD) ? 'O' : 'E';
    line.stopBits = (cflag & CSTOPB) ? 2 : 1;
    // What cfmakeraw clears, but for IGNBRK: a break ignored is no byte
    // changed (Windows' serial driver under Wine sets it).
    const bool rawIn = !(iflag & (BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
    const bool rawOut = !(oflag & OPOST);
    const bool rawLocal = !(lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    line.raw = rawIn && rawOut && rawLocal;
    return line;
}

QString DescribeLine(const LineSettings &line)
{
    return QStringLiteral("%1 %2%3%4 %5")
        .arg(line.baud)
        .arg(line.dataBits)
        .arg(QLatin1Char(line.parity))
        .arg(line.stopBits)
        .arg(line.raw ? QStringLiteral("raw") : QStringLiteral("not raw"));
}

QString LineProblems(const LineSettings &line, unsigned expectedBaud)
{
    QStringList problems;
    if (line.baud != expectedBaud)
        problems << QStringLiteral("speed is not %1").arg(expectedBaud);
    if (line.dataBits != 8 || line.parity != 'N' || line.stopBits != 1)
        problems << QStringLiteral("not 8N1");
    if (!line.raw)
        problems << QStringLiteral("not raw");
    return problems.join(QStringLiteral(", "));
}
