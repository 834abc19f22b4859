// Throughput of the laser list reader and writer on a 100,000-element file,
// beside plain memchr line splitting of the same bytes (the local ceiling).

#include "BenchSupport.h"

#include "elements/LaserListFile.h"

#include <QRandomGenerator>

#include <cstring>

using namespace lumiplex_bench;

int main()
{
    const int elements = 100000;
    std::vector<ListEntry> list(elements);
    QRandomGenerator rng(42);
    for (int i = 0; i < elements; ++i) {
        list[i].name = QStringLiteral("Element") + QString::number(i);
        for (auto &cell : list[i].cells)
            cell = static_cast<unsigned char>(rng.bounded(2));
    }
    QByteArray bytes;
    const double format = bestOf(5, [&] { bytes = FormatLaserList(list); });
    const double mb = bytes.size() / 1e6;

    std::size_t lines = 0;
    const double scan = bestOf(5, [&] {
        lines = 0;
        const char *p = bytes.constData();
        const char *end = p + bytes.size();
        while (const void *nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            ++lines;
            p = static_cast<const char *>(nl) + 1;
        }
    });
    std::size_t parsed = 0;
    const double parse = bestOf(5, [&] { parsed = ParseLaserList(bytes).entries.size(); });
    if (parsed != static_cast<std::size_t>(elements) || lines != static_cast<std::size_t>(elements)) {
        std::printf("wrong count: parsed %zu, lines %zu\n", parsed, lines);
        return 1;
    }
    std::printf("file: %d elements, %.1f MB\n", elements, mb);
    std::printf("memchr line split : %8.1f MB/s (%.2f ms)\n", mb / scan, scan * 1e3);
    std::printf("parse             : %8.1f MB/s (%.2f ms)  = %.1f %% of memchr\n", mb / parse, parse * 1e3,
                100.0 * scan / parse);
    std::printf("format            : %8.1f MB/s (%.2f ms)\n", mb / format, format * 1e3);
    return 0;
}
