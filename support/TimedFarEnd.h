#pragma once

// When each frame reached the far end of a Pty, to the host clock's
// microsecond however busy the test's own thread is: on Linux a thread of
// its own reads the pseudo-terminal as bytes come; under Wine the host
// reads continuously (Pty::watch) and stamps them itself.

#include "PtySupport.h"
#include "base/Protocol.h"
#include "base/StreamDecoder.h"

#include <QList>

#include <cstdint>
#include <vector>

#ifndef _WIN32
#include <atomic>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#endif

namespace lumiplex_test {

// One frame as the projector got it: when its last byte arrived, and its dots.
struct TimedFrame
{
    std::int64_t atUs = 0;
    LinePattern cells{};
};

inline std::vector<TimedFrame> FramesOf(const QList<TimedBytes> &pieces)
{
    std::vector<TimedFrame> frames;
    StreamDecoder decoder;
    for (const TimedBytes &piece : pieces)
        decoder.Feed(reinterpret_cast<const std::uint8_t *>(piece.bytes.constData()),
                     static_cast<std::size_t>(piece.bytes.size()),
                     [&](StreamDecoder::Event event, const std::uint8_t *data) {
                         if (event == StreamDecoder::Event::Frame)
                             frames.push_back({piece.atUs, UnpackLineFrame(data)});
                     });
    return frames;
}

#ifdef _WIN32

class TimedFarEnd
{
public:
    explicit TimedFarEnd(Pty &pty) : m_pty(pty)
    {
        m_pty.drain();
        m_pty.watch(true);
    }
    ~TimedFarEnd() { m_pty.watch(false); }
    TimedFarEnd(const TimedFarEnd &) = delete;
    TimedFarEnd &operator=(const TimedFarEnd &) = delete;

    // What arrived since the last Take.
    QList<TimedBytes> Take() { return m_pty.drainTimed(); }

private:
    Pty &m_pty;
};

#else

class TimedFarEnd
{
public:
    // Starts reading now; what arrived before is dropped.
    explicit TimedFarEnd(Pty &pty) : m_master(pty.master())
    {
        pty.drain();
        m_thread = std::thread([this] { Run(); });
    }
    ~TimedFarEnd()
    {
        m_stop = true;
        m_thread.join();
    }
    TimedFarEnd(const TimedFarEnd &) = delete;
    TimedFarEnd &operator=(const TimedFarEnd &) = delete;

    // What arrived since the last Take.
    QList<TimedBytes> Take()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        QList<TimedBytes> taken;
        taken.swap(m_pieces);
        return taken;
    }

private:
    void Run()
    {
        char buffer[4096];
        while (!m_stop) {
            pollfd ready{m_master, POLLIN, 0};
            if (::poll(&ready, 1, 5) <= 0)
                continue;
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            const std::int64_t at = HostClockUs();
            std::lock_guard<std::mutex> hold(m_mutex);
            m_pieces.append({at, QByteArray(buffer, int(n))});
        }
    }

    int m_master;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QList<TimedBytes> m_pieces;
    std::thread m_thread;
};

#endif

} // namespace lumiplex_test
