#pragma once

// A pseudo-terminal standing in for the projector's serial port: the program
// opens the slave by its path, the test reads what arrives at the master.
// Under Wine the host holds the pseudo-terminal behind a COM port, and the
// program opens that COM port.

#include "HostSupport.h"
#include "base/StreamDecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace lumiplex_test {

// Bytes as they arrived, with the host clock's time of arrival.
struct TimedBytes
{
    std::int64_t atUs = 0;
    QByteArray bytes;
};

// Reading the far end, for either kind of Pty below: `drain()` takes what
// has arrived, and between looks the Qt event loop runs for `pollMs`.
// Everything that arrives within `ms`:
template <typename Far>
QByteArray readFarEndFor(Far &far, int ms, int pollMs)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    do {
        QTest::qWait(pollMs);
        got += far.drain();
    } while (t.elapsed() < ms);
    return got;
}
// Until `count` bytes arrived or `ms` passed:
template <typename Far>
QByteArray readFarEndBytes(Far &far, int count, int ms, int pollMs)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < count && t.elapsed() < ms) {
        got += far.drain();
        if (got.size() < count)
            QTest::qWait(pollMs);
    }
    return got;
}

#ifndef _WIN32

class Pty
{
public:
    Pty()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            qFatal("openpty failed");
        m_path = QString::fromLocal8Bit(name);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    QString path() const { return m_path; }
    // The test's own handle on the slave, opened before the program's.
    int slave() const { return m_slave; }
    int master() const { return m_master; }
    // Puts bytes on the line from the test's own handle, between two of the
    // program's writes (each write to a tty goes in whole), without waiting:
    // a mark in the stream of when the test did something. A line that has
    // no room (a far end reading at line speed that a busy machine held up)
    // is waited for up to a second; false when it had none by then.
    bool mark(const QByteArray &bytes)
    {
        const int flags = fcntl(m_slave, F_GETFL);
        fcntl(m_slave, F_SETFL, flags | O_NONBLOCK);
        ssize_t n = -1;
        for (int waited = 0; waited < 1000; waited += 2) {
            n = ::write(m_slave, bytes.constData(), static_cast<size_t>(bytes.size()));
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            struct pollfd room = {m_slave, POLLOUT, 0};
            ::poll(&room, 1, 2);
        }
        fcntl(m_slave, F_SETFL, flags);
        return n == bytes.size();
    }
    // Bytes that have reached the far end's own input buffer and wait there
    // to be read: the kernel took them off the line already.
    int received() const
    {
        int n = 0;
        return ioctl(m_master, FIONREAD, &n) == 0 ? n : -1;
    }
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    // The far end stops reading (XOFF from the device's side), or reads again.
    bool suspendOutput(bool suspend) { return tcflow(m_slave, suspend ? TCOOFF : TCOON) == 0; }
    // Arrival times are taken as the test reads; there is nothing to start.
    void watch(bool) {}

    // Everything that arrives within `ms`, keeping the Qt event loop running.
    QByteArray readFor(int ms) { return readFarEndFor(*this, ms, 2); }
    // Reads until `count` bytes arrived or `ms` passed.
    QByteArray readBytes(int count, int ms = 3000) { return readFarEndBytes(*this, count, ms, 1); }
    // Bytes into the master: what a device receives from its line.
    bool send(const QByteArray &bytes) { return ::write(m_master, bytes.constData(), bytes.size()) == bytes.size(); }
    QByteArray drain()
    {
        QByteArray got;
        for (const TimedBytes &piece : drainTimed())
            got += piece.bytes;
        return got;
    }
    QList<TimedBytes> drainTimed()
    {
        QList<TimedBytes> got;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append({HostClockUs(), QByteArray(buffer, int(n))});
        }
        return got;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

// A projector's end of the line, in a thread of its own: it reads in bites
// of 64 bytes, no faster than the line carries them at `baud` (10 bits a
// byte), as a device behind a real UART takes them; or, paused, not at all.
class LineSpeedReader
{
public:
    LineSpeedReader(const Pty &pty, unsigned baud)
        : m_master(pty.master()), m_nsPerByte(10e9 / baud), m_thread([this] { run(); })
    {
    }
    ~LineSpeedReader()
    {
        m_stop = true;
        m_thread.join();
    }
    LineSpeedReader(const LineSpeedReader &) = delete;
    LineSpeedReader &operator=(const LineSpeedReader &) = delete;

    // Everything read so far.
    QByteArray bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    // Reads on until nothing came for `quietMs` (at most 20 s); then
    // everything read.
    QByteArray settle(int quietMs = 300)
    {
        qsizetype size = -1;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            QTest::qWait(quietMs);
            const QByteArray now = bytes();
            if (now.size() == size)
                return now;
            size = now.size();
        }
        return bytes();
    }
    void pause(bool paused) { m_paused = paused; }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        auto due = Clock::now();
        char buffer[64];
        while (!m_stop) {
            if (m_paused) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                due = Clock::now();
                continue;
            }
            pollfd pfd{m_master, POLLIN, 0};
            if (::poll(&pfd, 1, 5) <= 0)
                continue;
            // The line was idle before these bytes: they are due from now.
            due = std::max(due, Clock::now());
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bytes.append(buffer, static_cast<int>(n));
            }
            // The next bite no sooner than the line carried this one.
            due += std::chrono::nanoseconds(static_cast<long long>(static_cast<double>(n) * m_nsPerByte));
            std::this_thread::sleep_until(due);
        }
    }

    int m_master;
    double m_nsPerByte;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::mutex m_mutex;
    QByteArray m_bytes;
    std::thread m_thread;
};
#else

// The host's pseudo-terminal behind one of the COM ports it holds; path()
// is that port's name ("COM5").
class Pty
{
public:
    // On any free port of the host's, or on this one.
    explicit Pty(const QString &com = QString())
    {
        QString answer;
        if (!HostLink::instance().ask(QStringLiteral("pty take %1").arg(com).trimmed(), &answer))
            qFatal("no pseudo-terminal from the host: %s", qPrintable(answer));
        m_com = answer.trimmed();
    }
    ~Pty() { ask(QStringLiteral("release")); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    QString path() const { return m_com; }
    int received() const
    {
        QString answer;
        return ask(QStringLiteral("received"), &answer) ? answer.toInt() : -1;
    }
    // The device goes away: the far end closes and the COM port leads nowhere.
    void closeMaster() { ask(QStringLiteral("hangup")); }
    // A new device behind the same COM port, as a re-plugged adapter.
    bool plugBack() { return ask(QStringLiteral("plug")); }
    bool suspendOutput(bool suspend) { return ask(suspend ? QStringLiteral("flow off") : QStringLiteral("flow on")); }
    // Bytes onto the line from the host's own handle on the program's end,
    // between two of the program's writes: a mark in the stream (see the
    // Linux one). False when the line had no room for a second.
    bool mark(const QByteArray &bytes) { return ask(QStringLiteral("mark ") + QString::fromLatin1(bytes.toHex())); }
    // The host reads the far end at line speed (0: as it is asked), or,
    // paused, not at all (LineSpeedReader).
    bool pace(unsigned baud) const
    {
        return ask(baud ? QStringLiteral("pace %1").arg(baud) : QStringLiteral("pace off"));
    }
    bool pausePace(bool paused) const { return ask(paused ? QStringLiteral("pause on") : QStringLiteral("pause off")); }
    // Reads continuously on the host, so arrival times are exact and the
    // line never backs up.
    void watch(bool on) { ask(on ? QStringLiteral("watch on") : QStringLiteral("watch off")); }
    // "38400 8 N 1 raw": the line as the program set it.
    QString line() const
    {
        QString answer;
        return ask(QStringLiteral("line"), &answer) ? answer : QString();
    }

    // Each look asks the host: a few milliseconds between them.
    QByteArray readFor(int ms) { return readFarEndFor(*this, ms, 5); }
    QByteArray readBytes(int count, int ms = 3000) { return readFarEndBytes(*this, count, ms, 2); }
    bool send(const QByteArray &bytes) { return ask(QStringLiteral("send ") + QString::fromLatin1(bytes.toHex())); }
    QByteArray drain() const
    {
        QByteArray got;
        for (const TimedBytes &piece : drainTimed())
            got += piece.bytes;
        return got;
    }
    QList<TimedBytes> drainTimed() const
    {
        QList<TimedBytes> got;
        QString answer;
        if (!ask(QStringLiteral("read"), &answer))
            return got;
        for (const QString &piece : answer.split(u' ', Qt::SkipEmptyParts)) {
            const int colon = piece.indexOf(u':');
            got.append({piece.left(colon).toLongLong(), QByteArray::fromHex(piece.mid(colon + 1).toLatin1())});
        }
        return got;
    }

private:
    bool ask(const QString &what, QString *answer = nullptr) const
    {
        return HostLink::instance().ask(QStringLiteral("pty %1 %2").arg(what.section(u' ', 0, 0), m_com)
                                            + (what.contains(u' ') ? u' ' + what.section(u' ', 1) : QString()),
                                        answer);
    }

    QString m_com;
};

// A projector's end of the line read no faster than the line carries it at
// `baud`, as the Linux one; here the test host reads at that pace.
class LineSpeedReader
{
public:
    LineSpeedReader(const Pty &pty, unsigned baud) : m_pty(pty) { m_pty.pace(baud); }
    ~LineSpeedReader() { m_pty.pace(0); }
    LineSpeedReader(const LineSpeedReader &) = delete;
    LineSpeedReader &operator=(const LineSpeedReader &) = delete;

    QByteArray bytes()
    {
        m_bytes += m_pty.drain();
        return m_bytes;
    }
    QByteArray settle(int quietMs = 300)
    {
        qsizetype size = -1;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            QTest::qWait(quietMs);
            const QByteArray now = bytes();
            if (now.size() == size)
                return now;
            size = now.size();
        }
        return bytes();
    }
    void pause(bool paused) { m_pty.pausePace(paused); }

private:
    const Pty &m_pty;
    QByteArray m_bytes;
};
#endif

// What went over the line, split into messages: "dx" for a tick, "F" plus the
// 13 data bytes in hex for a frame, "?bad" for a byte outside any message,
// "?malformed" for a frame with a wrong end byte, "?cut" for a last message
// that is not complete. The bytes may come in pieces, as reads return them.
inline QStringList messages(const QList<QByteArray> &pieces)
{
    QStringList out;
    StreamDecoder decoder;
    for (const QByteArray &piece : pieces) {
        decoder.Feed(reinterpret_cast<const std::uint8_t *>(piece.constData()), static_cast<std::size_t>(piece.size()),
                     [&out](StreamDecoder::Event event, const std::uint8_t *data) {
                         switch (event) {
                         case StreamDecoder::Event::Tick: out << QStringLiteral("dx"); break;
                         case StreamDecoder::Event::Frame:
                             out << QStringLiteral("F")
                                     + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), 13).toHex());
                             break;
                         case StreamDecoder::Event::BadByte: out << QStringLiteral("?bad"); break;
                         case StreamDecoder::Event::MalformedFrame: out << QStringLiteral("?malformed"); break;
                         }
                     });
    }
    if (decoder.InMessage())
        out << QStringLiteral("?cut");
    return out;
}

inline QStringList messages(const QByteArray &bytes)
{
    return messages(QList<QByteArray>{bytes});
}

// A frame's 15 bytes of 10 bits on a line at `baud`: on a real line the
// projector has the whole frame that long after the first byte left, on a
// pseudo-terminal, which takes no time, the far end has it at once.
inline std::int64_t LineTimeUs(unsigned baud = 38400)
{
    return 150 * 1'000'000LL / baud;
}
// How much earlier than its moment a show's frame may leave for the
// projector at `baud`: by its own time on the line and by what the line is
// still busy with (a tick or two), so that the projector has all of it at
// its moment.
inline std::int64_t FrameLeadUs(unsigned baud = 38400)
{
    return LineTimeUs(baud) + 2'000;
}

inline QStringList framesOnly(const QByteArray &bytes)
{
    QStringList frames;
    for (const QString &m : messages(bytes))
        if (m != QLatin1String("dx"))
            frames << m;
    return frames;
}

} // namespace lumiplex_test
