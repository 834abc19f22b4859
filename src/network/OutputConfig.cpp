#include "OutputConfig.h"

QString FormatOutputColor(OutputColor color)
{
    return QStringLiteral("#%1").arg(color & 0xffffff, 6, 16, QLatin1Char('0'));
}

bool ParseOutputColor(const QString &typed, OutputColor *color)
{
    const QString text = typed.trimmed();
    if (text.size() != 7 || text[0] != u'#')
        return false;
    OutputColor value = 0;
    for (int i = 1; i < 7; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<OutputColor>(digit);
    }
    *color = value;
    return true;
}

bool ParseOutputDelay(const QString &typed, int *delayMs)
{
    QString text = typed.trimmed();
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(QChar(0x2212))) {
        negative = true;
        text.remove(0, 1);
    }
    if (text.isEmpty() || text.size() > 4)
        return false;
    int value = 0;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    if (negative)
        value = -value;
    if (value < kMinOutputDelayMs || value > kMaxOutputDelayMs)
        return false;
    *delayMs = value;
    return true;
}
