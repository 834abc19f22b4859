#pragma once

#include "base/Protocol.h"

#include <array>
#include <cstdint>

// The messages waiting to go out on the line, whole, oldest first. Nothing
// piles up when the line is slower than the show: a frame takes the place of
// a frame that has not started (the one it replaces is skipped), and a tick
// while one still waits adds nothing (the projector only needs to hear from
// us). So at most a tick and a frame wait, and stopping has nothing more to
// throw away than them.
class LinkQueue
{
public:
    struct Message
    {
        std::array<std::uint8_t, kLineFrameSize> bytes{};
        int size = 0;
        bool IsFrame() const { return size == kLineFrameSize; }
    };

    void PushTick();
    void PushFrame(const LineFrame &frame);
    // Throws away every message that has not started.
    void Discard() { m_count = 0; }

    bool Empty() const { return m_count == 0; }
    // The next message; only while not Empty.
    const Message &Front() const { return m_messages[0]; }
    // The next message, no longer waiting; an empty one (size 0) when none waits.
    Message Take();

    // Frames replaced before they started, since the last ResetSkipped.
    std::uint64_t Skipped() const { return m_skipped; }
    void ResetSkipped() { m_skipped = 0; }

private:
    std::array<Message, 2> m_messages;
    int m_count = 0;
    std::uint64_t m_skipped = 0;
};

// How much the system may hold for the line at once. A message is handed
// over only while what the line still has to carry leaves room for it
// within a small budget: a frame, a tick, and slack for the writer to wake
// late (10 ms of the line, at least a frame's worth), so that the next
// message is there when the line gets free even on a busy machine. Stopping
// then has no more to wait for than that: two frames at 9600 baud, about
// 10 ms of the line at higher speeds.
//
// What the line still has to carry is reckoned twice, and the larger counts:
// by our own clock, at 10 bits a byte at the line's speed from the moment
// each message was handed over (which covers a UART's hardware FIFO and a
// USB adapter's own buffer, that no driver counts), and by what the driver
// says it holds (which covers a line slower than its speed says). A
// pseudo-terminal's driver says nothing: it reports 0.
//
// Times are nanoseconds on any steady clock.
class LineBudget
{
public:
    // How late the writer may wake without leaving the line idle.
    static constexpr double kSlackNs = 10e6;

    explicit LineBudget(unsigned baud);

    // Bytes the system may hold.
    int Bytes() const { return m_bytes; }

    // How long until a message of `size` bytes may be handed over: 0 now.
    // `driverHolds`: what the driver says it holds, or -1 when it does not say.
    std::int64_t WaitNs(int size, int driverHolds, std::int64_t now) const;
    // A message of `size` bytes was handed over at `now`.
    void HandedOver(int size, std::int64_t now);
    // How long until the line has carried all that was handed over.
    std::int64_t DrainNs(int driverHolds, std::int64_t now) const;
    // When the line has carried what was handed over, by the budget alone.
    std::int64_t LineFreeNs() const { return m_lineFree; }

private:
    std::int64_t BacklogNs(int driverHolds, std::int64_t now) const;

    double m_nsPerByte;
    int m_bytes;
    std::int64_t m_lineFree = 0;   // when the line has carried all we handed over
};
