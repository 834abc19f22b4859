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

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    Close();
}

// Pseudo-terminals and some adapters have no modem lines or exclusive flag.
static bool IgnorableIoctlError()
{
    return errno == ENOTTY || errno == EINVAL;
}

static void Release(int fd)
{
    tcflush(fd, TCOFLUSH);
    ioctl(fd, TIOCNXCL);   // else the tty stays exclusive for its next user
    ::close(fd);            // also drops the flock
}

int SerialPort::Open(const QString &portName, const QString &baudText)
{
    const QString path = ResolvePortName(portName);
    if (path.isEmpty())
        return 1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return 1;
    }
    auto fail = [fd](int code) {
        Release(fd);
        return code;
    };
    if (ioctl(fd, TIOCEXCL) != 0 && !IgnorableIoctlError())
        return fail(1);
    // Step 2, sizing the driver's queues, has nothing to do here.
    if (tcflush(fd, TCIOFLUSH) != 0)
        return fail(3);
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return fail(4);
    unsigned baud = 0;
    if (!ParseBaudText(baudText, &baud))
        return fail(5);

    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return fail(6);
    if (!SetExactLineSpeed(fd, baud))
        return fail(6);
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) != 0 && !IgnorableIoctlError())
        return fail(6);

    m_handle = fd;
    m_baud = baud;
    m_isOpen = true;
    return 0;
}

void SerialPort::Close()
{
    if (m_handle >= 0) {
        Release(m_handle);
        m_handle = -1;
    }
    m_isOpen = false;
}

bool SerialPort::Write(const void *data, int length)
{
    if (m_handle < 0 || length < 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(WriteDeadlineMs(length, m_baud));
    const char *p = static_cast<const char *>(data);
    int left = length;
    bool saidWritable = false;
    while (left > 0) {
        const ssize_t n = ::write(m_handle, p, static_cast<size_t>(left));
        if (n > 0) {
            p += n;
            left -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;   // EIO and friends: the device went away
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
        // A stopped tty can claim room it will not take; do not spin on it.
        if (saidWritable)
            wait = std::min(wait, 2);
        pollfd pfd{m_handle, static_cast<short>(saidWritable ? 0 : POLLOUT), 0};
        const int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
        saidWritable = ready > 0 && (pfd.revents & POLLOUT);
    }
    if (left == 0)
        return true;
    // The device stopped draining: drop what is queued so the next message
    // does not pile up behind it.
    tcflush(m_handle, TCOFLUSH);
    return false;
}
