// "Export animation…" without the window: one pass of a show of 10,000 rows
// (argument: rows) at 30 FPS with holds of 1 to 4 steps, its frames timed and
// written as an animated GIF to a file, beside writing the same bytes to a
// file with no encoding (the floor). Two kinds of show: a dot chasing along
// the line (little changes from frame to frame) and random lines (everything
// changes).

#include "BenchSupport.h"
#include "ShowRows.h"

#include "export/AnimationFrames.h"
#include "export/LineGif.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace lumiplex_bench;

namespace {

struct Show
{
    const char *name;
    std::vector<LinePattern> lines;
    std::vector<int> holds;
};

Show makeShow(const char *name, int rows, bool random)
{
    Show show{name, {}, {}};
    for (const ShowRow &row : makeShowRows(rows, random)) {
        show.lines.push_back(row.line);
        show.holds.push_back(row.hold);
    }
    return show;
}

// The export's work: the pass timed, the frames taken, the GIF written to a file.
bool exportShow(const Show &show, const QString &path, std::size_t *frameCount)
{
    const ShowPlan plan(show.holds, StepSchedule::Fps(0, 30));
    const std::vector<GifFrameTiming> timing = GifTimings(PassSpans(plan, 0));
    std::vector<LineGifFrame> frames;
    frames.reserve(timing.size());
    for (const GifFrameTiming &frame : timing)
        frames.push_back({show.lines[static_cast<std::size_t>(frame.row)], frame.delayCs});
    *frameCount = frames.size();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString error;
    return WriteLineGif(file, frames, true, [](std::size_t) { return true; }, &error) == GifWriteResult::Written;
}

} // namespace

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int rounds = 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.gif"));
    const QString plain = dir.filePath(QStringLiteral("plain.gif"));
    std::printf("one pass of %d rows at 30 FPS, holds 1 to 4, best of %d\n", rows, rounds);
    for (const Show &show : {makeShow("chasing dot", rows, false), makeShow("random lines", rows, true)}) {
        std::size_t frames = 0;
        bool ok = true;
        const double exporting = bestOf(rounds, [&] { ok = ok && exportShow(show, path, &frames); });
        QFile written(path);
        if (!ok || !written.open(QIODevice::ReadOnly)) {
            std::printf("%s: the export failed\n", show.name);
            return 1;
        }
        const QByteArray bytes = written.readAll();
        // The floor: the same bytes to a file, nothing encoded.
        const double copying = bestOf(rounds, [&] {
            QFile file(plain);
            ok = ok && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        });
        if (!ok) {
            std::printf("%s: writing the bytes failed\n", show.name);
            return 1;
        }
        std::printf("%-13s %zu frames, %.2f MB: export %8.2f ms (%.1f us a frame), the same bytes written "
                    "%6.2f ms; %.0f x the floor\n",
                    show.name, frames, bytes.size() / 1e6, exporting * 1e3, exporting * 1e6 / double(frames),
                    copying * 1e3, exporting / copying);
    }
    return 0;
}
