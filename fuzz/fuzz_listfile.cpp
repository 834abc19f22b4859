// libFuzzer target for the laser list reader: it must never crash, read in
// pieces it must find what it finds in the whole, and whatever it accepts
// must come back unchanged through the writer.

#include "elements/LaserListFile.h"

#include <algorithm>
#include <cstdlib>

// The same bytes in pieces whose size the first byte chooses.
static void CheckPieces(const char *data, size_t size, const ListParseResult &whole)
{
    const size_t piece = size > 0 ? 1 + static_cast<unsigned char>(data[0]) : 1;
    size_t count = 0;
    bool same = true;
    LaserListReader reader([&](QString name, const LinePattern &cells) {
        same = same && count < whole.entries.size() && whole.entries[count].name == name
            && whole.entries[count].cells == cells;
        ++count;
    });
    for (size_t at = 0; at < size; at += piece)
        if (!reader.Feed(data + at, std::min(piece, size - at)))
            break;
    const ListParseResult pieces = reader.Finish();
    if (pieces.error != whole.error || pieces.position != whole.position || pieces.line != whole.line
        || pieces.column != whole.column)
        std::abort();
    if (whole.error == ListReadError::None && (!same || count != whole.entries.size()))
        std::abort();
}

// The line of an error is one more than the line breaks (CR LF, LF, CR)
// before its byte; its column counts at least one character and no more
// than the bytes since the last break.
static void CheckPlace(const char *data, const ListParseResult &result)
{
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < result.position; ++i) {
        if (data[i] != '\n' && data[i] != '\r')
            continue;
        if (data[i] == '\r' && i + 1 < result.position && data[i + 1] == '\n')
            ++i;
        ++line;
        lineStart = i + 1;
    }
    if (result.line != line || result.column < 1 || result.column > result.position - lineStart + 1)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ListParseResult first = ParseLaserList(reinterpret_cast<const char *>(data), size);
    CheckPieces(reinterpret_cast<const char *>(data), size, first);
    if (first.error != ListReadError::None) {
        if (!first.entries.empty() || ListReadErrorText(first).isEmpty() || first.position > size)
            std::abort();
        CheckPlace(reinterpret_cast<const char *>(data), first);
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
