#include "LinkWatch.h"

#include <QFile>

#ifdef _WIN32
#include "PortInfoWin.h"
#else
#include "ProjectorAnnounce.h"
#endif

#include <chrono>

static qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static LinkWatch::Clock &DefaultClock()
{
    static LinkWatch::Clock clock(SteadyMs);
    return clock;
}

void LinkWatch::SetDefaultClock(Clock clock)
{
    DefaultClock() = clock ? std::move(clock) : Clock(SteadyMs);
}

LinkWatch::LinkWatch(Clock clock)
    : m_clock(clock ? std::move(clock) : DefaultClock())
{
    m_timer.setInterval(kLookMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const QString path = Look();
        if (!path.isEmpty())
            emit Present(path);
    });
}

void LinkWatch::Begin(const LinkTarget &lost, Resolve resolve)
{
    m_lost = lost;
    m_resolve = std::move(resolve);
    m_since = m_clock();
    m_waiting = true;
    m_timer.start();
}

void LinkWatch::Cancel()
{
    m_waiting = false;
    m_timer.stop();
}

QString LinkWatch::Look()
{
    if (!m_waiting)
        return QString();
    if (m_clock() - m_since > kWaitMs) {
        Cancel();
        emit GaveUp();
        return QString();
    }
#ifdef _WIN32
    // Not a file: whether the system has this COM port now. (Present is
    // not yet open: the caller tries, and a port still starting up is
    // tried again at the next look.)
    return WindowsComPortExists(m_lost.port) ? m_lost.device : QString();
#else
    // Only live projectors are counted among the ports, so this never
    // takes a dead one's link (whose pty number another may have by now).
    if (m_resolve && AnnouncedProjectorPid(m_lost.device) != 0) {
        const QString now = m_resolve(m_lost.port);
        return AnnouncedProjectorPid(now) != 0 ? now : QString();
    }
    if (m_lost.byId.isEmpty())
        return QFile::exists(m_lost.device) ? m_lost.device : QString();
    // The by-id link leads to whichever node the adapter got this time.
    if (!QFile::exists(m_lost.byId))
        return QString();
    const QString node = QFile::symLinkTarget(m_lost.byId);
    return node.isEmpty() ? m_lost.byId : node;
#endif
}
