#include "ProjectorLink.h"

#include "projector/PortNames.h"
#include "projector/ProjectorAnnounce.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
constexpr int kProbeMs = 50;          // looks for a sender while none holds the pty
constexpr double kLineRereadMs = 100; // the sender may change its settings
constexpr int kPortsRecheckMs = 3000; // notices projectors that died without a trace
}

ProjectorLink::ProjectorLink(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_stats(options.keepFrames)
{
    m_clock.start();
    m_pacer.SetBaud(options.baud);
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &ProjectorLink::Pump);
    m_hangUpProbe.setInterval(kProbeMs);
    connect(&m_hangUpProbe, &QTimer::timeout, this, &ProjectorLink::ProbeHangUp);
    m_portsChanged.setSingleShot(true);
    m_portsChanged.setInterval(150);
    connect(&m_portsChanged, &QTimer::timeout, this, &ProjectorLink::UpdateComNumber);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_portsChanged.start(); });
}

ProjectorLink::~ProjectorLink()
{
    Stop();
}

double ProjectorLink::NowMs() const
{
    return static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
}

static QString Errno()
{
    return QString::fromLocal8Bit(strerror(errno));
}

ProjectorLink::StartResult ProjectorLink::Start(QString *error)
{
    if (!m_options.device.isEmpty()) {
        m_isPty = false;
        m_portPath = m_options.device;
        m_fd = ::open(QFile::encodeName(m_portPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            *error = QStringLiteral("Cannot open %1: %2").arg(m_portPath, Errno());
            return Failed;
        }
        if (!SetRawLine(m_fd, m_options.baud) || !ReadLineSettings(m_fd, &m_line)) {
            *error = QStringLiteral("Cannot set %1 to %2 8N1 raw: %3").arg(m_portPath).arg(m_options.baud).arg(Errno());
            ::close(m_fd);
            m_fd = -1;
            return Failed;
        }
        // A real UART paces the bytes itself.
        m_options.pace = false;
    } else {
        m_folder = m_options.announceFolder.isEmpty() ? AnnounceFolder() : m_options.announceFolder;
        if (!PrepareAnnounceFolder(m_folder, error))
            return FolderRefused;
        m_fd = posix_openpt(O_RDWR | O_NOCTTY);
        char name[128] = {};
        if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0 || ptsname_r(m_fd, name, sizeof name) != 0) {
            *error = QStringLiteral("Cannot open a pseudo-terminal: %1").arg(Errno());
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
            return Failed;
        }
        fcntl(m_fd, F_SETFD, FD_CLOEXEC);
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_portPath = QString::fromLocal8Bit(name);
        // Open and close the slave once: from then on the master reports a
        // hang-up exactly while no sender holds the slave.
        const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave >= 0) {
            SetRawLine(slave, m_options.baud);
            ReadLineSettings(slave, &m_line);
            ::close(slave);
        }
        if (!AnnounceProjector(m_folder, getpid(), m_portPath, error)) {
            ::close(m_fd);
            m_fd = -1;
            return Failed;
        }
        m_linkPath = AnnounceLinkPath(m_folder, getpid());
        m_watcher.addPath(m_folder);
    }
    m_watcher.addPath(QStringLiteral("/dev"));
    auto *recheck = new QTimer(this);
    connect(recheck, &QTimer::timeout, this, &ProjectorLink::UpdateComNumber);
    recheck->start(kPortsRecheckMs);
    UpdateComNumber();

    m_readable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &ProjectorLink::Pump);
    if (m_isPty) {
        m_readable->setEnabled(false);
        m_hangUpProbe.start();
    } else {
        SetConnected(true);
    }
    return Started;
}

void ProjectorLink::Stop()
{
    m_readable.reset();
    m_paceTimer.stop();
    m_hangUpProbe.stop();
    WithdrawProjector(m_linkPath);
    m_linkPath.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ProjectorLink::SetConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    if (connected) {
        m_hangUpProbe.stop();
        m_lineReadMs = -1e9;
        RefreshLine(NowMs());
        if (m_readable)
            m_readable->setEnabled(true);
    } else {
        if (m_readable)
            m_readable->setEnabled(false);
        m_paceTimer.stop();
        if (m_isPty)
            m_hangUpProbe.start();
    }
    emit ConnectedChanged(connected);
}

void ProjectorLink::ProbeHangUp()
{
    pollfd pfd{m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, 0) < 0)
        return;
    // A sender holds the slave, or one came and went leaving bytes: read them
    // (the read after the last byte reports the hang-up again).
    if (!(pfd.revents & POLLHUP) || (pfd.revents & POLLIN))
        SetConnected(true);
}

void ProjectorLink::RefreshLine(double nowMs)
{
    if (nowMs - m_lineReadMs < kLineRereadMs)
        return;
    m_lineReadMs = nowMs;
    // On a pty master this reads what the sender set on the slave.
    if (m_isPty && ReadLineSettings(m_fd, &m_line))
        m_pacer.SetBaud(m_line.baud ? m_line.baud : m_options.baud);
}

void ProjectorLink::Pump()
{
    if (m_fd < 0)
        return;
    std::uint8_t buffer[4096];
    std::size_t want = sizeof buffer;
    double now = NowMs();
    RefreshLine(now);
    if (m_options.pace) {
        want = std::min(want, m_pacer.Allowance(now));
        if (want == 0) {
            // Wait for about a millisecond of the line, at least one byte.
            const std::size_t quantum = std::max<std::size_t>(1, static_cast<std::size_t>(m_pacer.BytesPerMs()));
            m_readable->setEnabled(false);
            m_paceTimer.start(std::max(1, static_cast<int>(std::ceil(m_pacer.MsUntil(quantum)))));
            return;
        }
    }
    const ssize_t n = ::read(m_fd, buffer, want);
    if (n > 0) {
        now = NowMs();
        m_pacer.Take(static_cast<std::size_t>(n), static_cast<std::size_t>(n) < want);
        m_stats.AddBytes(static_cast<std::size_t>(n), now);
        m_decoder.Feed(buffer, static_cast<std::size_t>(n), [this, now](StreamDecoder::Event event, const std::uint8_t *data) {
            switch (event) {
            case StreamDecoder::Event::Tick: m_stats.AddTick(now); break;
            case StreamDecoder::Event::Frame: m_stats.AddFrame(UnpackLineFrame(data), now); break;
            case StreamDecoder::Event::BadByte: m_stats.AddBadByte(); break;
            case StreamDecoder::Event::MalformedFrame: m_stats.AddMalformedFrame(); break;
            }
        });
        m_readable->setEnabled(true);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        m_readable->setEnabled(true);
        return;
    }
    // EIO (or end of file): the last sender closed the pty, or the device went away.
    SetConnected(false);
}

void ProjectorLink::UpdateComNumber()
{
    const QStringList ports = ListSerialDevices(QStringLiteral("/dev"), QStringLiteral("/sys"), m_folder);
    int com = 0;
    if (m_isPty) {
        com = static_cast<int>(ports.indexOf(m_linkPath)) + 1;
    } else {
        const QString mine = QFileInfo(m_portPath).canonicalFilePath();
        for (int i = 0; i < ports.size() && com == 0; ++i)
            if (QFileInfo(ports[i]).canonicalFilePath() == mine)
                com = i + 1;
    }
    if (com == m_com)
        return;
    m_com = com;
    emit ComNumberChanged(com);
}
