#pragma once

#include <QString>

// How a serial line is set up, as the sender left the tty.
struct LineSettings
{
    unsigned baud = 0;
    int dataBits = 8;
    char parity = 'N';   // N, E, O, M (mark), S (space)
    int stopBits = 1;
    bool raw = true;     // no byte is translated, swallowed or echoed

    bool operator==(const LineSettings &o) const
    {
        return baud == o.baud && dataBits == o.dataBits && parity == o.parity && stopBits == o.stopBits
            && raw == o.raw;
    }
    bool operator!=(const LineSettings &o) const { return !(*this == o); }
};

// From the flag words and speeds of a termios record.
LineSettings LineSettingsFromTermios(unsigned iflag, unsigned oflag, unsigned cflag, unsigned lflag, unsigned speed);

// "38400 8N1 raw", "9600 7E2 not raw".
QString DescribeLine(const LineSettings &line);

// What is wrong with the line for a projector expecting 8N1 raw at `baud`;
// empty when nothing is.
QString LineProblems(const LineSettings &line, unsigned expectedBaud);

// Reads the tty's settings, with its exact speed (non-standard rates too).
bool ReadLineSettings(int fd, LineSettings *line);

// Sets the tty raw 8N1 at exactly this speed (a real device we listen on).
bool SetRawLine(int fd, unsigned baud);
