// libFuzzer target for the stream decoder: any bytes, cut into reads anywhere,
// decode without a crash, to the same messages as in one read, and every byte
// is accounted for exactly once.

#include "base/Protocol.h"
#include "base/StreamDecoder.h"

#include <cstdlib>
#include <vector>

namespace {

struct Counts
{
    std::size_t ticks = 0, frames = 0, bad = 0, malformed = 0;
    std::vector<std::uint8_t> log;   // events and frame data, in order
};

struct Sink
{
    Counts *counts;
    void operator()(StreamDecoder::Event event, const std::uint8_t *data) const
    {
        counts->log.push_back(static_cast<std::uint8_t>(event));
        switch (event) {
        case StreamDecoder::Event::Tick: ++counts->ticks; break;
        case StreamDecoder::Event::BadByte: ++counts->bad; break;
        case StreamDecoder::Event::MalformedFrame: ++counts->malformed; break;
        case StreamDecoder::Event::Frame: {
            ++counts->frames;
            counts->log.insert(counts->log.end(), data, data + 13);
            // Unpacking and packing again gives the data back (bits past cell 99 aside).
            const LineFrame again = PackLineFrame(UnpackLineFrame(data));
            for (int k = 0; k < 13; ++k) {
                const std::uint8_t mask = k == 12 ? 0x0F : 0xFF;
                if (again[1 + k] != (data[k] & mask))
                    std::abort();
            }
            break;
        }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Counts whole;
    StreamDecoder one;
    one.Feed(data, size, Sink{&whole});
    const std::size_t accounted = 2 * whole.ticks + kLineFrameSize * whole.frames + whole.bad + whole.malformed;
    if (accounted + one.PendingBytes() != size)
        std::abort();

    // The same bytes in reads whose lengths the bytes themselves pick.
    Counts split;
    StreamDecoder pieces;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(size - at, 1 + data[at] % 17);
        pieces.Feed(data + at, length, Sink{&split});
        at += length;
    }
    if (split.log != whole.log || pieces.PendingBytes() != one.PendingBytes())
        std::abort();
    return 0;
}
