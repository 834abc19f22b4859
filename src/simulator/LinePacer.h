#pragma once

#include <cstddef>

// Hands out bytes no faster than a serial line carries them: 10 bits a byte
// (start, 8 data, stop) at the sender's speed. While the sender has bytes
// waiting, every moment of line time counts, so a late reader catches up, as
// the bytes would have waited in a UART's receive buffer. After the reader
// drained everything the line was idle: then only a FIFO's worth may come at
// once.
class LinePacer
{
public:
    static constexpr double kFifoBytes = 16;

    void SetBaud(unsigned baud);
    // Whole bytes that may be taken at `nowMs`.
    std::size_t Allowance(double nowMs);
    // `drained`: the reader took all there was, the line is idle now.
    void Take(std::size_t bytes, bool drained);
    // How long until `bytes` more may be taken.
    double MsUntil(std::size_t bytes) const;
    double BytesPerMs() const { return m_perMs; }

private:
    double m_perMs = 3.84;
    double m_credit = kFifoBytes;   // the line was idle before
    double m_lastMs = -1;
    bool m_idle = true;
};
