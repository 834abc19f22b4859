#pragma once

#include "NetPackets.h"

#include <QString>

// One network output as the user set it up.
struct OutputConfig
{
    QString address;                        // as typed: see OutputAddress.h
    OutputColor color = kDefaultOutputColor;   // of a lit dot
    bool reverse = false;                   // right to left: dot 99 on the first LED
    int delayMs = 0;                        // positive: frames go out this much earlier
    bool on = true;

    bool operator==(const OutputConfig &other) const
    {
        return address == other.address && color == other.color && reverse == other.reverse
            && delayMs == other.delayMs && on == other.on;
    }
    bool operator!=(const OutputConfig &other) const { return !(*this == other); }
};

constexpr int kMinOutputDelayMs = -1000;
constexpr int kMaxOutputDelayMs = 1000;

// "#rrggbb".
QString FormatOutputColor(OutputColor color);
// "#rrggbb" (either case, spaces around allowed); false for anything else.
bool ParseOutputColor(const QString &text, OutputColor *color);
// A whole number of milliseconds from -1000 to 1000 ("+20" too).
bool ParseOutputDelay(const QString &text, int *delayMs);
