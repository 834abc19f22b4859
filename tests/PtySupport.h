#pragma once

// A pseudo-terminal standing in for the projector's serial port: the program
// opens the slave by its path, the test reads what arrives at the master.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace lumiplex_test {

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
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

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
    QByteArray drain()
    {
        QByteArray got;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

// What went over the line, split into messages: "dx" for a tick, "F" plus the
// 13 data bytes in hex for a frame. Anything else ends the list with "?".
inline QStringList messages(const QByteArray &bytes)
{
    QStringList out;
    int i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == 0x64 && i + 1 < bytes.size() && bytes[i + 1] == 0x78) {
            out << QStringLiteral("dx");
            i += 2;
        } else if (bytes[i] == 0x11 && i + 15 <= bytes.size() && uchar(bytes[i + 14]) == 0x99) {
            out << QStringLiteral("F") + QString::fromLatin1(bytes.mid(i + 1, 13).toHex());
            i += 15;
        } else {
            out << QStringLiteral("?") + QString::fromLatin1(bytes.mid(i).toHex());
            break;
        }
    }
    return out;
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
