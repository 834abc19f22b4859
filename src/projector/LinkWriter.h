#pragma once

#include "LinkQueue.h"
#include "base/Protocol.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class SerialPort;

// Writes the ticks and frames to an open port from a thread of its own, so
// that a slow or stalled line never holds up the thread that sends them.
// Messages go to the system whole, one at a time, and only as the line
// carries them (LineBudget): the system never holds more than a few
// milliseconds of the line, so throwing away what waits (STOP!) leaves the
// line at a message's edge at once, and a dark frame sent next follows what
// the system holds. Nothing is ever cut out of the system's queue.
//
// A line that takes no byte for longer than a write may take (twice its
// line time and 200 ms) is lost, as is a device that went away; the writer
// then ends, and says so in Lost.
class LinkWriter
{
public:
    enum class Loss { None, Gone, Stalled };

    // `port` is open; it is the writer's until the writer is destroyed.
    explicit LinkWriter(SerialPort &port);
    // Ends at once (see Stop).
    ~LinkWriter();
    LinkWriter(const LinkWriter &) = delete;
    LinkWriter &operator=(const LinkWriter &) = delete;

    void SendTick();
    void SendFrame(const LineFrame &frame);
    // Throws away what waits; what the system holds goes out whole.
    void Discard();

    // Throws away what waits, sends `last` after what the system holds and
    // waits until the line has carried it, no longer than that may take by
    // the write deadline. The writer has ended when it returns; true when
    // `last` went out.
    bool Finish(const LineFrame &last);
    // Ends now, without waiting for the line.
    void Stop();

    Loss Lost() const { return m_loss.load(); }
    // How long the line will still be busy with what was handed over before
    // a message sent now, in nanoseconds (any thread may ask).
    std::int64_t BusyNs() const;
    // Frames the newest frame replaced before they started, since the
    // writer began or the last ResetSkipped.
    std::uint64_t Skipped() const;
    void ResetSkipped();

private:
    void Run();
    bool HandOver(const LinkQueue::Message &message);
    void Drain();
    static std::int64_t Now();

    SerialPort &m_port;
    LineBudget m_budget;   // the writer thread's own
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    LinkQueue m_queue;
    bool m_idle = false;        // waiting for a message
    bool m_finishing = false;   // Finish: the queue's last message is the last
    bool m_finished = false;
    std::atomic<bool> m_stop{false};
    std::atomic<Loss> m_loss{Loss::None};
    std::atomic<std::int64_t> m_lineFree{0};   // m_budget's, for other threads
    std::thread m_thread;
};
