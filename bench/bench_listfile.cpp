// The laser list reader and writer.
//
// In memory: throughput on a 100,000-element file, beside plain memchr line
// splitting of the same bytes (the local ceiling).
//
// From files, each read in a fresh process of its own (its peak memory is
// the process's), beside a plain read of the same file in 1 MB pieces:
//   - a file that is no list, all zero bytes (default 256 MB): how long the
//     reader takes to refuse it, and the memory it takes meanwhile;
//   - a list of a million rows: how long it takes to read into elements.
//
//   bench_listfile [megabytes of zeros (default 256)] [rows (default 1000000)] [rounds (default 3)]
//   bench_listfile --child read|plain <file>    (one read)

#include "BenchSupport.h"

#include "elements/LaserListFile.h"
#include "elements/ListFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>
#include <string>

using namespace lumiplex_bench;

// ---- One read, in a process of its own ------------------------------------------

static int runChild(const char *kind, const char *file)
{
    const QString path = QString::fromLocal8Bit(file);
    std::size_t rows = 0;
    bool refused = false;
    double seconds = 0;
    if (std::strcmp(kind, "read") == 0) {
        ElementList list;
        seconds = secondsOf([&] {
            const ListFileResult result = ReadListFile(path, list);
            refused = result.outcome != ListFileOutcome::Done;
            rows = list.Size();
        });
    } else {
        seconds = secondsOf([&] {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                return;
            QByteArray piece(1 << 20, Qt::Uninitialized);
            while (in.read(piece.data(), piece.size()) > 0)
                ++rows;   // pieces, here
        });
    }
    std::printf("%.6f %zu %d\n", seconds, rows, refused ? 1 : 0);
    return 0;
}

struct Run
{
    double seconds = 0;
    double peakMb = 0;
    std::size_t rows = 0;
    bool refused = false;
};

static Run timeChild(const char *kind, const QString &path)
{
    std::string text;
    rusage usage{};
    Run run;
    int refused = 0;
    if (!runSelf({"bench_listfile", "--child", kind, path.toStdString()}, &text, &usage)
        || std::sscanf(text.c_str(), "%lf %zu %d", &run.seconds, &run.rows, &refused) != 3) {
        std::printf("%s of %s failed\n", kind, qPrintable(path));
        std::exit(1);
    }
    run.refused = refused != 0;
    run.peakMb = usage.ru_maxrss / 1024.0;
    return run;
}

// Reads the file with the reader and plainly, `rounds` times each, and
// prints each round and the medians.
static void compare(const char *title, const QString &path, int rounds, bool expectRefused, std::size_t rows)
{
    std::printf("\n%s\n%-6s %10s %10s %7s | %12s %12s\n", title, "round", "reader s", "plain s", "ratio",
                "reader MB", "plain MB");
    std::vector<double> readerSeconds, plainSeconds, readerPeak, plainPeak;
    for (int round = 1; round <= rounds; ++round) {
        const Run plain = timeChild("plain", path);
        const Run reader = timeChild("read", path);
        if (reader.refused != expectRefused || (!expectRefused && reader.rows != rows)) {
            std::printf("wrong result: refused %d, %zu rows\n", int(reader.refused), reader.rows);
            std::exit(1);
        }
        readerSeconds.push_back(reader.seconds);
        plainSeconds.push_back(plain.seconds);
        readerPeak.push_back(reader.peakMb);
        plainPeak.push_back(plain.peakMb);
        std::printf("%-6d %10.3f %10.3f %7.2f | %12.1f %12.1f\n", round, reader.seconds, plain.seconds,
                    reader.seconds / plain.seconds, reader.peakMb, plain.peakMb);
        std::fflush(stdout);
    }
    const double r = percentile(readerSeconds, 0.5), p = percentile(plainSeconds, 0.5);
    std::printf("%-6s %10.3f %10.3f %7.2f | %12.1f %12.1f   (peak memory: %+.1f MB over the plain read)\n", "median",
                r, p, r / p, percentile(readerPeak, 0.5), percentile(plainPeak, 0.5),
                percentile(readerPeak, 0.5) - percentile(plainPeak, 0.5));
}

static int inMemory()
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
    std::printf("in memory: %d elements, %.1f MB\n", elements, mb);
    std::printf("memchr line split : %8.1f MB/s (%.2f ms)\n", mb / scan, scan * 1e3);
    std::printf("parse             : %8.1f MB/s (%.2f ms)  = %.1f %% of memchr\n", mb / parse, parse * 1e3,
                100.0 * scan / parse);
    std::printf("format            : %8.1f MB/s (%.2f ms)\n", mb / format, format * 1e3);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argv[2], argv[3]);
    const qint64 zerosMb = argc > 1 ? std::atoll(argv[1]) : 256;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    if (inMemory() != 0)
        return 1;

    QTemporaryDir dir;
    std::printf("\nfrom files, each read in a fresh process; plain: the same file read in 1 MB pieces;\n"
                "MB: the process's peak memory (resident)\n");
    // Sparse: it takes no disk, and reads back as zeros.
    const QString zeros = dir.filePath(QStringLiteral("zeros.ll"));
    QFile zeroFile(zeros);
    if (!zeroFile.open(QIODevice::WriteOnly) || !zeroFile.resize(zerosMb << 20))
        return 1;
    zeroFile.close();
    compare(qPrintable(QStringLiteral("no list: %1 MB of zero bytes, refused").arg(zerosMb)), zeros, rounds, true,
            0);
    QFile::remove(zeros);

    const QString listPath = dir.filePath(QStringLiteral("rows.ll"));
    QFile listFile(listPath);
    if (!listFile.open(QIODevice::WriteOnly))
        return 1;
    std::vector<ListEntry> block(10000);
    for (int first = 0; first < rows; first += static_cast<int>(block.size())) {
        block.resize(static_cast<std::size_t>(std::min<int>(10000, rows - first)));
        for (std::size_t i = 0; i < block.size(); ++i) {
            const int n = first + static_cast<int>(i);
            block[i].name = QStringLiteral("Element") + QString::number(n);
            block[i].cells.fill(0);
            block[i].cells[static_cast<std::size_t>(n % 100)] = 1;
        }
        if (listFile.write(FormatLaserList(block)) < 0)
            return 1;
    }
    const double mb = listFile.size() / 1e6;
    listFile.close();
    compare(qPrintable(QStringLiteral("a list of %1 rows, %2 MB, read into elements").arg(rows).arg(mb, 0, 'f', 1)),
            listPath, rounds, false, static_cast<std::size_t>(rows));
    return 0;
}
