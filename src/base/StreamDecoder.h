#pragma once

#include "Protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Turns the byte stream a projector receives back into messages: the inverse
// of PackLineFrame and the tick. It is fed whatever each read returned and
// keeps a message that is split across reads until it is whole.
//
// A frame is the start byte, 13 data bytes of any value, the end byte. A tick
// is 0x64 0x78. Any other byte outside a message is a bad byte. A start byte
// whose 14th byte after it is not the end byte is a malformed frame; the 14
// bytes after it are then decoded afresh, so a real message that follows a
// stray start byte is not lost.
constexpr std::uint8_t kTickFirst = TickMessage[0];
constexpr std::uint8_t kTickSecond = TickMessage[1];

class StreamDecoder
{
public:
    enum class Event : std::uint8_t { Tick, Frame, BadByte, MalformedFrame };

    // Calls sink(Event, const std::uint8_t *data) once per message or error,
    // in stream order; `data` is the frame's 13 data bytes for Frame, else null
    // (valid during the call only).
    template <typename Sink>
    void Feed(const std::uint8_t *bytes, std::size_t size, Sink &&sink);

    // True while a message has started but is not yet complete.
    bool InMessage() const { return m_state != State::Idle; }
    // Bytes of that message received so far.
    std::size_t PendingBytes() const
    {
        return m_state == State::Idle ? 0 : m_state == State::AfterTickStart ? 1 : 1 + static_cast<std::size_t>(m_have);
    }

private:
    enum class State : std::uint8_t { Idle, AfterTickStart, InFrame };

    template <typename Sink>
    void Step(std::uint8_t byte, Sink &sink);

    State m_state = State::Idle;
    int m_have = 0;                            // bytes after the start byte
    std::uint8_t m_frame[kLineFrameSize - 1];  // data bytes, then the end byte
};

template <typename Sink>
void StreamDecoder::Feed(const std::uint8_t *bytes, std::size_t size, Sink &&sink)
{
    std::size_t i = 0;
    while (i < size) {
        // Inside a frame the data bytes need no look: take them in one go.
        if (m_state == State::InFrame && m_have < kLineFrameSize - 2) {
            const std::size_t take = std::min<std::size_t>(size - i, static_cast<std::size_t>(kLineFrameSize - 2 - m_have));
            std::memcpy(m_frame + m_have, bytes + i, take);
            m_have += static_cast<int>(take);
            i += take;
            continue;
        }
        Step(bytes[i++], sink);
    }
}

template <typename Sink>
void StreamDecoder::Step(std::uint8_t byte, Sink &sink)
{
    switch (m_state) {
    case State::InFrame:
        m_frame[m_have++] = byte;
        if (m_have < kLineFrameSize - 1)
            return;
        m_state = State::Idle;
        if (byte == kFrameEnd) {
            sink(Event::Frame, static_cast<const std::uint8_t *>(m_frame));
            return;
        }
        sink(Event::MalformedFrame, nullptr);
        {
            // A frame that starts inside these bytes cannot end inside them
            // (it needs 14 more), so this replay never comes back here.
            std::uint8_t again[kLineFrameSize - 1];
            for (int k = 0; k < kLineFrameSize - 1; ++k)
                again[k] = m_frame[k];
            for (std::uint8_t b : again)
                Step(b, sink);
        }
        return;
    case State::AfterTickStart:
        m_state = State::Idle;
        if (byte == kTickSecond) {
            sink(Event::Tick, nullptr);
            return;
        }
        sink(Event::BadByte, nullptr);   // the lone 0x64
        break;                           // and this byte starts afresh
    case State::Idle:
        break;
    }
    if (byte == kFrameStart) {
        m_state = State::InFrame;
        m_have = 0;
    } else if (byte == kTickFirst) {
        m_state = State::AfterTickStart;
    } else {
        sink(Event::BadByte, nullptr);
    }
}
