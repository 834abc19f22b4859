#include "SerialPort.h"

#include "PortInfoWin.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

struct SerialPort::Device
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    DCB dcb{};
};

SerialPort::SerialPort() : m_device(std::make_unique<Device>()) {}

SerialPort::~SerialPort()
{
    Close();
}

OpenResult SerialPort::Open(const QString &portName, const QString &baudText)
{
    m_lastError = 0;
    m_gone = false;
    // COM10 and up exist only in the device namespace; the mode string
    // below still names the port as picked.
    const std::wstring name = WindowsDeviceName(portName).toStdWString();
    m_device->handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_device->handle == INVALID_HANDLE_VALUE) {
        m_lastError = static_cast<int>(GetLastError());
        return OpenResult::DeviceFailed;
    }
    auto fail = [this](OpenResult code) {
        m_lastError = static_cast<int>(GetLastError());
        CloseHandle(m_device->handle);
        m_device->handle = INVALID_HANDLE_VALUE;
        return code;
    };
    if (!SetupComm(m_device->handle, 4096, 4096))
        return fail(OpenResult::QueuesFailed);
    if (!PurgeComm(m_device->handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return fail(OpenResult::PurgeFailed);
    if (!GetCommState(m_device->handle, &m_device->dcb))
        return fail(OpenResult::ReadSettingsFailed);
    // The mode syntax reads "0" and numbers beyond 32 bits without a
    // complaint, and a driver may then leave the line as it was: a speed
    // that is no whole number of bits per second is refused here.
    unsigned baud = 0;
    if (!ParseBaudText(baudText, &baud)) {
        SetLastError(0);
        return fail(OpenResult::SpeedRefused);
    }
    const QString mode = portName + QStringLiteral(": baud=") + baudText
        + QStringLiteral(" parity=N data=8 stop=1 to=off xon=off odsr=off octs=off dtr=off rts=off idsr=off");
    const std::wstring wideMode = mode.toStdWString();
    if (!BuildCommDCBW(wideMode.c_str(), &m_device->dcb))
        return fail(OpenResult::SpeedRefused);
    if (!SetCommState(m_device->handle, &m_device->dcb))
        return fail(OpenResult::ApplyFailed);
    // The mode string's "to=off" sets no time-outs; without our own, a
    // synchronous write could block forever on what the last program left.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutMultiplier = baud ? (2 * 10 * 1000 + baud - 1) / baud : 1;
    timeouts.WriteTotalTimeoutConstant = 200;
    if (!SetCommTimeouts(m_device->handle, &timeouts))
        return fail(OpenResult::ApplyFailed);
    m_baud = baud;
    m_isOpen = true;
    return OpenResult::Opened;
}

void SerialPort::CloseDrained()
{
    Close();
}

void SerialPort::Close()
{
    if (m_device->handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_device->handle);
        m_device->handle = INVALID_HANDLE_VALUE;
    }
    m_isOpen = false;
    m_gone = false;
}

// What a write meets once the device is gone: the USB adapter was unplugged
// (its driver says removed, refuses the command or aborts what was queued),
// the port was taken from us, or - Wine's word for a hung-up tty's EIO - the
// device is not ready.
static bool DeviceGoneError(DWORD error)
{
    return error == ERROR_DEVICE_REMOVED || error == ERROR_BAD_COMMAND || error == ERROR_OPERATION_ABORTED
        || error == ERROR_ACCESS_DENIED || error == ERROR_NOT_READY;
}

bool SerialPort::Write(const void *data, int length)
{
    if (m_device->handle == INVALID_HANDLE_VALUE || length < 0)
        return false;
    DWORD written = 0;
    if (!WriteFile(m_device->handle, data, static_cast<DWORD>(length), &written, nullptr)) {
        m_gone = DeviceGoneError(GetLastError());
        return false;
    }
    // A write cut short by the time-out is a failed write.
    return written == static_cast<DWORD>(length);
}

int SerialPort::WriteSome(const void *data, int length)
{
    if (m_device->handle == INVALID_HANDLE_VALUE || length < 0)
        return -1;
    // Synchronous: the driver returns once it sent the bytes, or at the
    // write time-out set in Open with those it sent so far.
    DWORD written = 0;
    if (!WriteFile(m_device->handle, data, static_cast<DWORD>(length), &written, nullptr)) {
        m_gone = DeviceGoneError(GetLastError());
        return -1;
    }
    return static_cast<int>(written);
}

bool SerialPort::WaitWritable(int ms)
{
    // A write waits by itself; between two that came short, a pause.
    Sleep(static_cast<DWORD>(ms > 0 ? 1 : 0));
    return m_device->handle != INVALID_HANDLE_VALUE;
}

int SerialPort::QueuedOutput()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (m_device->handle == INVALID_HANDLE_VALUE || !ClearCommError(m_device->handle, &errors, &status))
        return -1;
    return static_cast<int>(status.cbOutQue);
}
