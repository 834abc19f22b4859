#include "SerialPort.h"

#include "PortNames.h"
#include "SerialSpeedLinux.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

struct SerialPort::Device
{
    int fd = -1;
    bool saidWritable = false;   // the last wait ended because the tty claimed room
};

SerialPort::SerialPort() : m_device(std::make_unique<Device>()) {}

SerialPort::~SerialPort()
{
    Close();
}

// Pseudo-terminals and some adapters have no modem lines or exclusive flag.
static bool IgnorableIoctlError()
{
    return errno == ENOTTY || errno == EINVAL;
}

// Flushing what the line still holds keeps close() from waiting for it (a
// serial port's close waits up to 30 s for its output to drain).
static void Release(int fd, bool flush = true)
{
    if (flush)
        tcflush(fd, TCOFLUSH);
    ioctl(fd, TIOCNXCL);   // else the tty stays exclusive for its next user
    ::close(fd);            // also drops the flock
}

OpenResult SerialPort::Open(const QString &portName, const QString &baudText)
{
    m_lastError = 0;
    m_gone = false;
    const QString path = ResolvePortName(portName);
    if (path.isEmpty()) {
        m_lastError = ENOENT;
        return OpenResult::DeviceFailed;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        m_lastError = errno;
        return OpenResult::DeviceFailed;
    }
    // Releasing the device makes system calls of its own: keep the failed
    // step's errno from before.
    auto fail = [this, fd](OpenResult code, int error) {
        Release(fd);
        m_lastError = error;
        return code;
    };
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastError = errno;
        ::close(fd);
        return OpenResult::DeviceFailed;
    }
    if (ioctl(fd, TIOCEXCL) != 0 && !IgnorableIoctlError())
        return fail(OpenResult::DeviceFailed, errno);
    // Step 2, sizing the driver's queues, has nothing to do here.
    if (tcflush(fd, TCIOFLUSH) != 0)
        return fail(OpenResult::PurgeFailed, errno);
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return fail(OpenResult::ReadSettingsFailed, errno);
    unsigned baud = 0;
    if (!ParseBaudText(baudText, &baud))
        return fail(OpenResult::SpeedRefused, 0);

    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(OpenResult::ApplyFailed, errno);
    errno = 0;
    if (!SetExactLineSpeed(fd, baud))
        return fail(OpenResult::ApplyFailed, errno ? errno : EINVAL);   // no errno: the driver set another speed
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) != 0 && !IgnorableIoctlError())
        return fail(OpenResult::ApplyFailed, errno);

    m_device->fd = fd;
    m_baud = baud;
    m_isOpen = true;
    return OpenResult::Opened;
}

void SerialPort::CloseDrained()
{
    if (m_device->fd >= 0) {
        Release(m_device->fd, false);
        m_device->fd = -1;
    }
    Close();
}

void SerialPort::Close()
{
    if (m_device->fd >= 0) {
        Release(m_device->fd);
        m_device->fd = -1;
    }
    m_isOpen = false;
    m_gone = false;
    m_device->saidWritable = false;
}

// What a write meets once the device is gone: the tty was hung up (USB
// unplugged, the other end of a pty closed) or the driver lost the hardware.
static bool DeviceGoneError(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

bool SerialPort::Write(const void *data, int length)
{
    if (m_device->fd < 0 || length < 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(WriteDeadlineMs(length, m_baud));
    const char *p = static_cast<const char *>(data);
    int left = length;
    bool saidWritable = false;
    while (left > 0) {
        const ssize_t n = ::write(m_device->fd, p, static_cast<size_t>(left));
        if (n > 0) {
            p += n;
            left -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_gone = DeviceGoneError(errno);
            return false;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
        // A stopped tty can claim room it will not take; do not spin on it.
        if (saidWritable)
            wait = std::min(wait, 2);
        pollfd pfd{m_device->fd, static_cast<short>(saidWritable ? 0 : POLLOUT), 0};
        const int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            m_gone = (pfd.revents & (POLLERR | POLLHUP)) != 0;
            return false;
        }
        saidWritable = ready > 0 && (pfd.revents & POLLOUT);
    }
    if (left == 0)
        return true;
    // The device stopped draining: drop what is queued so the next message
    // does not pile up behind it.
    tcflush(m_device->fd, TCOFLUSH);
    return false;
}

int SerialPort::WriteSome(const void *data, int length)
{
    if (m_device->fd < 0 || length < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::write(m_device->fd, data, static_cast<size_t>(length));
        if (n >= 0) {
            if (n > 0)
                m_device->saidWritable = false;
            return static_cast<int>(n);
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        m_gone = DeviceGoneError(errno);
        return -1;
    }
}

bool SerialPort::WaitWritable(int ms)
{
    if (m_device->fd < 0)
        return false;
    // A stopped tty claims room it does not take: after such a claim the
    // wait is a plain sleep, so the writer does not spin on it.
    pollfd pfd{m_device->fd, static_cast<short>(m_device->saidWritable ? 0 : POLLOUT), 0};
    const int ready = ::poll(&pfd, 1, std::max(ms, 0));
    if (ready < 0)
        return errno == EINTR;
    if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        m_gone = (pfd.revents & (POLLERR | POLLHUP)) != 0;
        return false;
    }
    m_device->saidWritable = ready > 0 && (pfd.revents & POLLOUT);
    return true;
}

// Serial drivers count the bytes of their own buffer: serial_core its
// transmit ring (not the UART's FIFO), USB serial drivers their FIFO and the
// transfers under way (not the adapter chip's buffer). A pseudo-terminal
// hands its bytes straight to the other side and says 0.
int SerialPort::QueuedOutput()
{
    int queued = 0;
    if (m_device->fd < 0 || ioctl(m_device->fd, TIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}
