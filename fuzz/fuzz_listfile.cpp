// libFuzzer target for the laser list reader: it must never crash, and
// whatever it accepts must come back unchanged through the writer.

#include "elements/LaserListFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ListParseResult first = ParseLaserList(reinterpret_cast<const char *>(data), size);
    if (first.error != ListReadError::None) {
        if (!first.entries.empty() || ListReadErrorText(first).isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray written = FormatLaserList(first.entries);
    const ListParseResult second = ParseLaserList(written);
    if (second.error != ListReadError::None || second.entries.size() != first.entries.size())
        std::abort();
    for (std::size_t i = 0; i < first.entries.size(); ++i) {
        if (second.entries[i].name != first.entries[i].name || second.entries[i].cells != first.entries[i].cells)
            std::abort();
    }
    // Writing is stable from then on.
    if (FormatLaserList(second.entries) != written)
        std::abort();
    return 0;
}
