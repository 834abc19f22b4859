// "Export video…" without the window: a 3-minute show (argument: seconds)
// at 30 FPS, rows held 1 to 4 steps, with a song of clicks, written as MP4
// and as WebM at 1280 x 720, beside the floor: the same frames drawn and
// written raw (32 bits a pixel) to a file, no encoding. Two kinds of show:
// a dot chasing along the line and random lines.

#include "BenchSupport.h"
#include "ShowRows.h"
#include "SongSupport.h"

#include "video/VideoFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

using namespace lumiplex_bench;

namespace {

std::vector<VideoRun> makeRuns(double seconds, int fps, bool random)
{
    std::vector<VideoRun> runs;
    const std::int64_t frames = static_cast<std::int64_t>(seconds * fps);
    std::int64_t done = 0;
    for (const ShowRow &row : makeShowRows(static_cast<int>(frames), random)) {
        if (done >= frames)
            break;
        const std::int64_t hold = std::min<std::int64_t>(row.hold, frames - done);
        runs.push_back({row.line, hold});
        done += hold;
    }
    return runs;
}

// The floor: every frame drawn as the video's and its pixels written to a
// file (taken back to its start every 256 frames, so that no more than a
// gigabyte lies on the disk).
bool writeRaw(const QString &path, const VideoSettings &settings, const std::vector<VideoRun> &runs)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImage frame(settings.width, settings.height, QImage::Format_RGB32);
    const std::vector<QRect> cells = VideoCellRects(settings.width, settings.height);
    std::int64_t written = 0;
    for (const VideoRun &run : runs) {
        DrawVideoFrame(frame, cells, run.line);
        for (std::int64_t i = 0; i < run.frames; ++i, ++written) {
            if (written % 256 == 0 && !file.seek(0))
                return false;
            if (file.write(reinterpret_cast<const char *>(frame.constBits()), frame.sizeInBytes()) != frame.sizeInBytes())
                return false;
        }
    }
    return file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 180.0;
    const VideoSettings settings{1280, 720, 30};
    QTemporaryDir dir;
    const lumiplex_test::ClickTrack song =
        lumiplex_test::MakeClicksAt(lumiplex_test::BeatGrid(120, seconds + 1), seconds + 1);
    std::printf("one pass of %.0f s at %d FPS, %d x %d, holds 1 to 4, with a song of clicks (44.1 kHz stereo)\n",
                seconds, settings.fps, settings.width, settings.height);
    for (bool random : {false, true}) {
        const std::vector<VideoRun> runs = makeRuns(seconds, settings.fps, random);
        std::int64_t frames = 0;
        for (const VideoRun &run : runs)
            frames += run.frames;
        const char *kind = random ? "random lines" : "chasing dot";
        bool ok = true;
        const double raw = secondsOf([&] { ok = writeRaw(dir.filePath(QStringLiteral("raw")), settings, runs); });
        if (!ok) {
            std::printf("%s: writing the raw frames failed\n", kind);
            return 1;
        }
        QFile::remove(dir.filePath(QStringLiteral("raw")));
        for (const char *name : {"show.mp4", "show.webm"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QString error;
            VideoWriteResult result = VideoWriteResult::Failed;
            const double encoding = secondsOf(
                [&] { result = WriteVideo(path, settings, runs, {song.audio, 0}, {}, &error); });
            if (result != VideoWriteResult::Written) {
                std::printf("%s, %s: %s\n", kind, name, qPrintable(error));
                return 1;
            }
            std::printf("%-12s %-9s %lld frames: export %7.2f s (%5.1f x real time, %.2f MB), the same frames "
                        "drawn and written raw %6.2f s (%.1f GB); %.1f x the floor; target: within the video's "
                        "length, %.0f s\n",
                        kind, name, static_cast<long long>(frames), encoding, seconds / encoding,
                        QFileInfo(path).size() / 1e6, raw,
                        double(frames) * settings.width * settings.height * 4 / 1e9, encoding / raw, seconds);
            QFile::remove(path);
        }
    }
    return 0;
}
