#pragma once

// A pseudo-terminal standing in for the projector's serial port: the program
// opens the slave by its path, the test reads what arrives at the master.

#include "base/StreamDecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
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
#endif   // Windows has no pseudo-terminals; the helpers below read any bytes.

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
