#pragma once

#include <QString>

#include <memory>

// How opening a port ended: opened, or the step that failed.
enum class OpenResult {
    Opened,
    DeviceFailed,        // the device is missing, or another program holds it
    QueuesFailed,        // sizing the driver's queues
    PurgeFailed,         // discarding pending data
    ReadSettingsFailed,  // reading the port's settings
    SpeedRefused,        // the speed text is no speed
    ApplyFailed,         // applying the settings (the driver refused the speed)
};

// The COM port to the projector: opened exclusively at 8N1 with no flow
// control and DTR/RTS off, written to, never read. While open it may be
// written from another thread than the one that opened it (see LinkWriter),
// one thread at a time.
class SerialPort
{
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    OpenResult Open(const QString &portName, const QString &baudText);
    // Releases the device. What the system still holds for the line is
    // thrown away, so that closing never waits on a line that does not move.
    void Close();
    // Releases a device whose output has drained (see LinkWriter::Finish),
    // throwing nothing away: a pseudo-terminal's far end may not have read
    // it all yet.
    void CloseDrained();
    bool IsOpen() const { return m_isOpen; }
    // Hands over every byte, or reports false (failure or time-out).
    bool Write(const void *data, int length);
    unsigned Baud() const { return m_baud; }

    // For a writer that paces the line itself. Hands over what the system
    // takes now: the number of bytes taken (0: none at the moment), or -1
    // when the write failed (Gone says whether the device went away). On
    // Windows the write is synchronous and returns once the driver sent the
    // bytes, or at the port's write time-out with fewer.
    int WriteSome(const void *data, int length);
    // Waits up to `ms` for the system to take more bytes; false when the
    // device failed meanwhile.
    bool WaitWritable(int ms);
    // Bytes the driver still holds for the line (TIOCOUTQ; on Windows
    // ClearCommError's cbOutQue); -1 when it does not say.
    int QueuedOutput();
    // The system's error (errno, or GetLastError on Windows) of the step at
    // which the last Open failed; 0 when no system call was at fault.
    int LastError() const { return m_lastError; }
    // True once a write found the device gone (unplugged, hung up), not
    // merely slow; the port stays open until the caller closes it.
    bool Gone() const { return m_gone; }

private:
    // The system's handle and what goes with it, in the file of each system.
    struct Device;
    std::unique_ptr<Device> m_device;
    unsigned m_baud = 0;   // bounds how long a write may take
    bool m_isOpen = false;
    int m_lastError = 0;
    bool m_gone = false;
};

// Parses a baud text: decimal digits only, a rate above 0 that fits 32 bits.
bool ParseBaudText(const QString &text, unsigned *baud);

// How long one write of this many bytes may take: twice its line time at the
// given speed (10 bits a byte), plus a fixed allowance for the driver.
int WriteDeadlineMs(int length, unsigned baud);
