#include "LinkWriter.h"

#include "SerialPort.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr std::int64_t kNsPerMillisecond = 1'000'000;
}

LinkWriter::LinkWriter(SerialPort &port)
    : m_port(port), m_budget(port.Baud()), m_thread([this] { Run(); })
{
}

LinkWriter::~LinkWriter()
{
    Stop();
}

std::int64_t LinkWriter::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

void LinkWriter::SendTick()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.PushTick();
    if (m_idle)
        m_wake.notify_all();
}

void LinkWriter::SendFrame(const LineFrame &frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.PushFrame(frame);
    if (m_idle)
        m_wake.notify_all();
}

void LinkWriter::Discard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.Discard();
}

std::uint64_t LinkWriter::Skipped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.Skipped();
}

void LinkWriter::ResetSkipped()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.ResetSkipped();
}

bool LinkWriter::Finish(const LineFrame &last)
{
    bool delivered = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_finished) {
            m_queue.Discard();
            m_queue.PushFrame(last);
            m_finishing = true;
            m_wake.notify_all();
            // The message in flight, what the system holds and `last`.
            const int deadlineMs = WriteDeadlineMs(m_budget.Bytes() + kLineFrameSize, m_port.Baud());
            m_wake.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return m_finished; });
            delivered = m_finished && m_finishing && m_queue.Empty() && m_loss.load() == Loss::None;
        }
    }
    Stop();
    return delivered;
}

void LinkWriter::Stop()
{
    m_stop = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void LinkWriter::Run()
{
    const int baud = static_cast<int>(m_port.Baud());
    std::int64_t waitingSince = -1;   // since when the next message waits for room
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_queue.Empty()) {
            waitingSince = -1;
            if (m_finishing) {
                lock.unlock();
                Drain();
                lock.lock();
                break;
            }
            m_idle = true;
            m_wake.wait(lock);
            m_idle = false;
            continue;
        }
        const int size = m_queue.Front().size;
        lock.unlock();
        const int held = m_port.QueuedOutput();
        const std::int64_t now = Now();
        const std::int64_t wait = m_budget.WaitNs(size, held, now);
        lock.lock();
        if (wait > 0) {
            // Our own reckoning never waits this long: the driver keeps
            // what it holds, the line does not move.
            if (waitingSince < 0)
                waitingSince = now;
            else if (now - waitingSince
                     > WriteDeadlineMs(std::max(held, 0) + m_budget.Bytes(), static_cast<unsigned>(baud)) * kNsPerMillisecond) {
                m_loss = Loss::Stalled;
                break;
            }
            m_wake.wait_for(lock, std::chrono::nanoseconds(wait));
            continue;
        }
        // What waited may have been thrown away meanwhile.
        if (m_queue.Empty())
            continue;
        waitingSince = -1;
        const LinkQueue::Message message = m_queue.Take();
        lock.unlock();
        const bool whole = HandOver(message);
        lock.lock();
        if (!whole)
            break;
    }
    m_finished = true;
    m_wake.notify_all();
}

// One message, all of it: a message once started is never left half-sent,
// unless the writer is stopped or the line is lost.
bool LinkWriter::HandOver(const LinkQueue::Message &message)
{
    const std::int64_t started = Now();
    const std::int64_t deadline = started + WriteDeadlineMs(message.size, m_port.Baud()) * kNsPerMillisecond;
    int done = 0;
    while (done < message.size) {
        const int n = m_port.WriteSome(message.bytes.data() + done, message.size - done);
        if (n < 0) {
            m_loss = Loss::Gone;
            return false;
        }
        done += n;
        if (done == message.size || m_stop)
            break;
        const std::int64_t now = Now();
        if (now >= deadline) {
            m_loss = Loss::Stalled;
            return false;
        }
        const int leftMs = static_cast<int>((deadline - now + kNsPerMillisecond - 1) / kNsPerMillisecond);
        if (!m_port.WaitWritable(std::min(2, leftMs))) {
            m_loss = Loss::Gone;
            return false;
        }
    }
    // From when it started: a write that waited for the line (Windows) has
    // already spent part of the line time.
    m_budget.HandedOver(message.size, started);
    m_lineFree = m_budget.LineFreeNs();
    return done == message.size;
}

std::int64_t LinkWriter::BusyNs() const
{
    return std::max<std::int64_t>(m_lineFree.load() - Now(), 0);
}

// After the last message: until the line has carried everything, or Finish
// gives up waiting.
void LinkWriter::Drain()
{
    while (!m_stop) {
        const std::int64_t left = m_budget.DrainNs(m_port.QueuedOutput(), Now());
        if (left <= 0)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::nanoseconds(std::min<std::int64_t>(left, 5 * kNsPerMillisecond)));
    }
}
