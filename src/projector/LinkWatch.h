#pragma once

#include "PortLookup.h"

#include <QObject>
#include <QTimer>

#include <functional>

// After the projector's device went away: looks about once a second, for a
// minute, whether it is back, by its /dev/serial/by-id name when it had one
// (a re-plugged adapter may come back as another ttyUSBn, and another
// adapter may take its old name), else by its path. A virtual projector
// comes back as a new process under a new announced name: when the port
// (the same COMn) stands for an announced projector again, that is taken.
// On Windows a re-plugged adapter gets its COM name back; the system is
// asked whether that COM port exists. When the minute is over without it,
// the watch says so once and stops.
class LinkWatch : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;   // milliseconds, never going back
    static constexpr int kLookMs = 1000;
    static constexpr int kWaitMs = 60000;

    // Without a clock, the default clock (see SetDefaultClock).
    explicit LinkWatch(Clock clock = Clock());
    LinkWatch(const LinkWatch &) = delete;
    LinkWatch &operator=(const LinkWatch &) = delete;

    // How often to look while waiting (kLookMs unless told otherwise).
    void SetLookInterval(int ms) { m_timer.setInterval(ms); }
    int LookInterval() const { return m_timer.interval(); }

    // What a port name ("COM2") stands for now: a device path, or empty.
    using Resolve = std::function<QString(const QString &port)>;

    // Starts waiting for `lost`; each look that finds it there says so
    // (Present), until Cancel or the minute is over; the look that finds the
    // minute over says that (GaveUp; Cancel says nothing). Without `resolve`
    // a lost virtual projector is looked for by its old path only.
    void Begin(const LinkTarget &lost, Resolve resolve = Resolve());
    void Cancel();
    bool IsWaiting() const { return m_waiting; }
    const LinkTarget &Lost() const { return m_lost; }
    // One look: the path to open when the device is there, else empty.
    // A look after the minute ends the wait.
    QString Look();

    // The clock that watches made from now on read when given none (the
    // steady clock unless set; an empty one sets it back): the window's own
    // watch on a test's simulated time.
    static void SetDefaultClock(Clock clock);

signals:
    // The lost device is there: the path to open.
    void Present(const QString &path);
    // The minute is over, and nothing was found.
    void GaveUp();

private:
    Clock m_clock;
    QTimer m_timer;
    LinkTarget m_lost;
    Resolve m_resolve;
    qint64 m_since = 0;
    bool m_waiting = false;
};
