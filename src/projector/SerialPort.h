#pragma once

#include <QString>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// The COM port to the projector: opened exclusively at 8N1 with no flow
// control and DTR/RTS off, written to, never read.
class SerialPort
{
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // 0 when open; otherwise the failing step: 1 open the device, 2 queues,
    // 3 discard pending data, 4 read settings, 5 the speed, 6 apply settings.
    int Open(const QString &portName, const QString &baudText);
    void Close();
    bool IsOpen() const { return m_isOpen; }
    // Hands over every byte, or reports false (failure or time-out).
    bool Write(const void *data, int length);
    // Throws away the bytes written but not yet sent on the line.
    void DiscardOutput();
    // The system's error (errno, or GetLastError on Windows) of the step at
    // which the last Open failed; 0 when no system call was at fault.
    int LastError() const { return m_lastError; }
    // True once a write found the device gone (unplugged, hung up), not
    // merely slow; the port stays open until the caller closes it.
    bool Gone() const { return m_gone; }

private:
#ifdef _WIN32
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DCB m_dcb{};
#else
    int m_handle = -1;
    unsigned m_baud = 0;   // bounds how long a write may take
#endif
    bool m_isOpen = false;
    int m_lastError = 0;
    bool m_gone = false;
};

// Parses a baud text: decimal digits only, a rate above 0 that fits 32 bits.
bool ParseBaudText(const QString &text, unsigned *baud);

// How long one write of this many bytes may take: twice its line time at the
// given speed (10 bits a byte), plus a fixed allowance for the driver.
int WriteDeadlineMs(int length, unsigned baud);
