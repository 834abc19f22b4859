// The stream decoder's throughput on 100 MB, beside the floor: one plain
// memchr scan of the same bytes for the start byte.

#include "BenchSupport.h"

#include "base/StreamDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace lumiplex_bench;

namespace {

// A show as the line carries it: frames of random cells, a tick between
// every few of them.
std::vector<std::uint8_t> showStream(std::size_t size)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size + 32);
    std::mt19937 random(1);
    while (bytes.size() < size) {
        bytes.push_back(kFrameStart);
        for (int k = 0; k < 13; ++k)
            bytes.push_back(static_cast<std::uint8_t>(random()));
        bytes.back() &= 0x0F;
        bytes.push_back(kFrameEnd);
        if (random() % 5 == 0) {
            bytes.push_back(TickMessage[0]);
            bytes.push_back(TickMessage[1]);
        }
    }
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> noiseStream(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(2);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

struct Tally
{
    std::size_t ticks = 0, frames = 0, errors = 0, cells = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const std::size_t size = megabytes * 1000 * 1000;
    const int runs = 3;
    std::printf("%zu MB, best of %d runs; reads of 4096 bytes as from the pty\n", megabytes, runs);
    std::printf("%-7s %12s %12s %8s   %s\n", "stream", "decoder", "memchr", "ratio", "messages");
    for (const char *kind : {"show", "noise"}) {
        const std::vector<std::uint8_t> bytes = std::strcmp(kind, "show") == 0 ? showStream(size) : noiseStream(size);
        Tally tally;
        const double decode = bestOf(runs, [&] {
            tally = Tally{};
            StreamDecoder decoder;
            for (std::size_t at = 0; at < bytes.size(); at += 4096) {
                decoder.Feed(bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at),
                             [&tally](StreamDecoder::Event event, const std::uint8_t *data) {
                                 switch (event) {
                                 case StreamDecoder::Event::Tick: ++tally.ticks; break;
                                 case StreamDecoder::Event::Frame:
                                     ++tally.frames;
                                     tally.cells += data[0] & 1u;   // look at the data, as a reader would
                                     break;
                                 default: ++tally.errors; break;
                                 }
                             });
            }
        });
        std::size_t starts = 0;
        const double scan = bestOf(runs, [&] {
            starts = 0;
            const std::uint8_t *p = bytes.data();
            const std::uint8_t *end = p + bytes.size();
            while ((p = static_cast<const std::uint8_t *>(std::memchr(p, kFrameStart, static_cast<std::size_t>(end - p))))) {
                ++starts;
                ++p;
            }
        });
        std::printf("%-7s %7.0f MB/s %7.0f MB/s %7.1fx   %zu frames, %zu ticks, %zu errors (%zu start bytes)\n", kind,
                    size / decode / 1e6, size / scan / 1e6, decode / scan, tally.frames, tally.ticks, tally.errors,
                    starts);
    }
    return 0;
}
