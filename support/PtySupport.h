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
    QByteArray readFor(int ms)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        do {
            QTest::qWait(2);
            got += drain();
        } while (t.elapsed() < ms);
        return got;
    }
    // Reads until `count` bytes arrived or `ms` passed.
    QByteArray readBytes(int count, int ms = 3000)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && t.elapsed() < ms) {
            got += drain();
            if (got.size() < count)
                QTest::qWait(1);
        }
        return got;
    }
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
    // Reads continuously on the host, so arrival times are exact and the
    // line never backs up.
    void watch(bool on) { ask(on ? QStringLiteral("watch on") : QStringLiteral("watch off")); }
    // "38400 8 N 1 raw": the line as the program set it.
    QString line() const
    {
        QString answer;
        return ask(QStringLiteral("line"), &answer) ? answer : QString();
    }

    QByteArray readFor(int ms)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        do {
            QTest::qWait(5);
            got += drain();
        } while (t.elapsed() < ms);
        return got;
    }
    QByteArray readBytes(int count, int ms = 3000)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && t.elapsed() < ms) {
            got += drain();
            if (got.size() < count)
                QTest::qWait(2);
        }
        return got;
    }
    bool send(const QByteArray &bytes) { return ask(QStringLiteral("send ") + QString::fromLatin1(bytes.toHex())); }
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

inline QStringList framesOnly(const QByteArray &bytes)
{
    QStringList frames;
    for (const QString &m : messages(bytes))
        if (m != QLatin1String("dx"))
            frames << m;
    return frames;
}

} // namespace lumiplex_test
