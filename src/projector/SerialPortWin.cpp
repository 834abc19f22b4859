#include "SerialPort.h"

#include <string>

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    Close();
}

int SerialPort::Open(const QString &portName, const QString &baudText)
{
    m_lastError = 0;
    m_gone = false;
    const std::wstring name = portName.toStdWString();
    m_handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        m_lastError = static_cast<int>(GetLastError());
        return 1;
    }
    auto fail = [this](int code) {
        m_lastError = static_cast<int>(GetLastError());
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return code;
    };
    if (!SetupComm(m_handle, 4096, 4096))
        return fail(2);
    if (!PurgeComm(m_handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return fail(3);
    if (!GetCommState(m_handle, &m_dcb))
        return fail(4);
    const QString mode = portName + QStringLiteral(": baud=") + baudText
        + QStringLiteral(" parity=N data=8 stop=1 to=off xon=off odsr=off octs=off dtr=off rts=off idsr=off");
    const std::wstring wideMode = mode.toStdWString();
    if (!BuildCommDCBW(wideMode.c_str(), &m_dcb))
        return fail(5);
    if (!SetCommState(m_handle, &m_dcb))
        return fail(6);
    // The mode string's "to=off" sets no time-outs; without our own, a
    // synchronous write could block forever on what the last program left.
    unsigned baud = 0;
    if (!ParseBaudText(baudText, &baud))
        baud = m_dcb.BaudRate;
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutMultiplier = baud ? (2 * 10 * 1000 + baud - 1) / baud : 1;
    timeouts.WriteTotalTimeoutConstant = 200;
    if (!SetCommTimeouts(m_handle, &timeouts))
        return fail(6);
    m_baud = baud;
    m_isOpen = true;
    return 0;
}

void SerialPort::CloseDrained()
{
    Close();
}

void SerialPort::Close()
{
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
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
    if (m_handle == INVALID_HANDLE_VALUE || length < 0)
        return false;
    DWORD written = 0;
    if (!WriteFile(m_handle, data, static_cast<DWORD>(length), &written, nullptr)) {
        m_gone = DeviceGoneError(GetLastError());
        return false;
    }
    // A write cut short by the time-out is a failed write.
    return written == static_cast<DWORD>(length);
}

int SerialPort::WriteSome(const void *data, int length)
{
    if (m_handle == INVALID_HANDLE_VALUE || length < 0)
        return -1;
    // Synchronous: the driver returns once it sent the bytes, or at the
    // write time-out set in Open with those it sent so far.
    DWORD written = 0;
    if (!WriteFile(m_handle, data, static_cast<DWORD>(length), &written, nullptr)) {
        m_gone = DeviceGoneError(GetLastError());
        return -1;
    }
    return static_cast<int>(written);
}

bool SerialPort::WaitWritable(int ms)
{
    // A write waits by itself; between two that came short, a pause.
    Sleep(static_cast<DWORD>(ms > 0 ? 1 : 0));
    return m_handle != INVALID_HANDLE_VALUE;
}

int SerialPort::QueuedOutput()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (m_handle == INVALID_HANDLE_VALUE || !ClearCommError(m_handle, &errors, &status))
        return -1;
    return static_cast<int>(status.cbOutQue);
}
