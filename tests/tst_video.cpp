// The show as a video with its song, without a window: which row each frame
// shows, and the file itself, read back with FFmpeg's own tools (ffprobe
// for its streams, ffmpeg for its pictures and sound).

#include "SongSupport.h"
#include "VideoSupport.h"
#include "video/VideoFile.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

using Spans = std::vector<std::array<std::int64_t, 3>>;   // row, start, end
using Runs = std::vector<std::array<std::int64_t, 2>>;    // row, frames
Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(Runs)

using namespace lumiplex_test;

namespace {

LinePattern lineWithCells(std::initializer_list<int> cells)
{
    LinePattern line{};
    for (int cell : cells)
        line[static_cast<std::size_t>(cell)] = 1;
    return line;
}

// How near a decoded colour is to the one meant: lossy video moves them a little.
bool near(QRgb seen, QRgb meant)
{
    return std::abs(qRed(seen) - qRed(meant)) <= 40 && std::abs(qGreen(seen) - qGreen(meant)) <= 40
           && std::abs(qBlue(seen) - qBlue(meant)) <= 40;
}

// What a cell of the picture shows: lit (red), dark (white) or neither.
char cellSeen(const QImage &picture, int cell)
{
    const int width = picture.width();
    const int cellWidth = width / 100;
    const int x = cell * width / 100 + cellWidth / 2;
    const int y = picture.height() / 2;
    const QRgb seen = picture.pixel(x, y);
    if (near(seen, qRgb(255, 0, 0)))
        return '1';
    if (near(seen, qRgb(255, 255, 255)))
        return '0';
    return '?';
}

QString lineSeen(const QImage &picture)
{
    QString line;
    for (int cell = 0; cell < 100; ++cell)
        line += QLatin1Char(cellSeen(picture, cell));
    return line;
}

QString lineText(const LinePattern &line)
{
    QString text;
    for (unsigned char cell : line)
        text += cell ? u'1' : u'0';
    return text;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class VideoTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QFAIL("ffmpeg and ffprobe read the videos back: ./build.sh test installs them (package ffmpeg)");
    }

    void rowRuns_data()
    {
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<int>("fps");
        QTest::addColumn<Runs>("runs");
        QTest::addRow("10 FPS, holds 1 3 2")
            << Spans{{0, 0, 100'000}, {1, 100'000, 400'000}, {2, 400'000, 600'000}} << 10
            << Runs{{0, 1}, {1, 3}, {2, 2}};
        // A beat show at 60: the rows start between the frames' times; each
        // frame shows the row on at its time.
        QTest::addRow("beats at 60")
            << Spans{{3, 0, 500'000}, {4, 500'000, 1'010'000}, {5, 1'010'000, 1'500'000}} << 60
            << Runs{{3, 30}, {4, 31}, {5, 29}};
        // 100 FPS rows in a 30 FPS video: rows between two frames' times are not seen.
        QTest::addRow("rows shorter than a frame")
            << Spans{{0, 0, 10'000}, {1, 10'000, 20'000}, {2, 20'000, 40'000}, {3, 40'000, 100'000}} << 30
            << Runs{{0, 1}, {2, 1}, {3, 1}};
        // The length to the nearest frame: 1.26 s at 10 FPS is 13 frames,
        // the last of them after the pass's end showing the last row.
        QTest::addRow("length rounded up")
            << Spans{{0, 0, 1'000'000}, {1, 1'000'000, 1'260'000}} << 10 << Runs{{0, 10}, {1, 3}};
        QTest::addRow("length rounded down")
            << Spans{{0, 0, 1'000'000}, {1, 1'000'000, 1'240'000}} << 10 << Runs{{0, 10}, {1, 2}};
        QTest::addRow("a pass shorter than a frame") << Spans{{7, 0, 2'000}} << 30 << Runs{{7, 1}};
        QTest::addRow("no rows") << Spans{} << 30 << Runs{};
    }
    void rowRuns()
    {
        QFETCH(Spans, spans);
        QFETCH(int, fps);
        QFETCH(Runs, runs);
        std::vector<VideoSpan> in;
        for (const auto &s : spans)
            in.push_back({static_cast<int>(s[0]), s[1], s[2]});
        Runs out;
        for (const VideoRowRun &r : VideoRowRuns(in, fps))
            out.push_back({r.row, r.frames});
        QCOMPARE(out, runs);
    }

    // The line as wide as the picture, cells each within a pixel of their
    // share, across the middle, as high as a cell is wide; on black.
    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("cellHeight");
        QTest::addRow("1280 x 720") << 1280 << 720 << 12;
        QTest::addRow("1920 x 1080") << 1920 << 1080 << 20;
        QTest::addRow("800 x 8") << 800 << 8 << 8;
        QTest::addRow("odd") << 333 << 101 << 4;
    }
    void layout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, cellHeight);
        const std::vector<QRect> cells = VideoCellRects(width, height);
        QCOMPARE(cells.size(), std::size_t(100));
        int x = 0;
        for (const QRect &cell : cells) {
            QCOMPARE(cell.left(), x);
            QVERIFY(std::abs(cell.width() * 100 - width) < 100);
            QCOMPARE(cell.height(), cellHeight);
            QVERIFY(std::abs(cell.top() + cell.bottom() + 1 - height) <= 2);
            x += cell.width();
        }
        QCOMPARE(x, width);
        QImage frame(width, height, QImage::Format_RGB32);
        DrawVideoFrame(frame, cells, lineWithCells({0, 99}));
        QCOMPARE(frame.pixel(cells[0].center()), qRgb(255, 0, 0));
        QCOMPARE(frame.pixel(cells[1].center()), qRgb(255, 255, 255));
        QCOMPARE(frame.pixel(cells[99].topRight()), qRgb(255, 0, 0));
        if (height > cellHeight) {
            QCOMPARE(frame.pixel(width / 2, cells[0].top() - 1), qRgb(0, 0, 0));
            QCOMPARE(frame.pixel(width / 2, cells[0].bottom() + 1), qRgb(0, 0, 0));
        }
    }

    // What FFmpeg reads back: the codecs the name's ending asks for, the
    // size, rate, length and number of frames written, each picture its
    // line, black around it, and a sound track only where a song was given.
    void readBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fps");
        QTest::addColumn<bool>("song");
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<QString>("audioCodec");
        QTest::addRow("MP4 1280x720 with a song") << "show.mp4" << 1280 << 720 << 10 << true << "h264" << "aac";
        QTest::addRow("WebM 1280x720 with a song") << "show.webm" << 1280 << 720 << 10 << true << "vp9" << "opus";
        QTest::addRow("MP4 800x8 without a song") << "show.MP4" << 800 << 8 << 25 << false << "h264" << "";
        QTest::addRow("WebM 1920x1080 without a song") << "show.webm" << 1920 << 1080 << 5 << false << "vp9" << "";
    }
    void readBack()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, fps);
        QFETCH(bool, song);
        QFETCH(QString, videoCodec);
        QFETCH(QString, audioCodec);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const std::vector<VideoRun> runs{
            {lineWithCells({0}), 3},
            {lineWithCells({99}), 1},
            {lineWithCells({10, 11, 12, 50, 51}), 4},
            {LinePattern{}, 2},
            {lineWithCells({0, 2, 4, 6, 8, 97}), 2},
        };
        VideoSound sound;
        if (song)
            sound.audio = lumiplex_test::MakeClicksAt({100'000, 600'000}, 3.0).audio;
        std::vector<qint64> progress;
        QString error;
        const VideoWriteResult result = WriteVideo(
            path, {width, height, fps}, runs, sound,
            [&](qint64 done, qint64 total) {
                if (total != 12)
                    return false;
                progress.push_back(done);
                return true;
            },
            &error);
        QVERIFY2(result == VideoWriteResult::Written, qPrintable(error));
        QCOMPARE(progress.front(), qint64(0));
        QCOMPARE(progress.back(), qint64(12));
        QCOMPARE(filesIn(dir.path()), QStringList{name});   // nothing left beside it

        const Probe p = probe(path);
        QCOMPARE(p.videoCodec, videoCodec);
        QCOMPARE(p.audioCodec, audioCodec);
        QCOMPARE(p.streams, song ? 2 : 1);
        QCOMPARE(p.width, width);
        QCOMPARE(p.height, height);
        QCOMPARE(p.rate, QStringLiteral("%1/1").arg(fps));
        QCOMPARE(p.frames, 12);
        const double seconds = 12.0 / fps;
        QVERIFY2(std::abs(p.videoSeconds - seconds) < 0.5 / fps, qPrintable(QString::number(p.videoSeconds)));
        if (song)   // the sound as long as the pictures, within an encoder's frame
            QVERIFY2(std::abs(p.audioSeconds - seconds) < 0.025, qPrintable(QString::number(p.audioSeconds)));

        const std::vector<QImage> pictures = decodePictures(path, width, height);
        QCOMPARE(pictures.size(), std::size_t(12));
        std::size_t frame = 0;
        for (const VideoRun &r : runs) {
            for (std::int64_t i = 0; i < r.frames; ++i, ++frame) {
                QCOMPARE(lineSeen(pictures[frame]), lineText(r.line));
                if (height > 8) {
                    QVERIFY(near(pictures[frame].pixel(width / 2, height / 4), qRgb(0, 0, 0)));
                    QVERIFY(near(pictures[frame].pixel(width / 3, height * 3 / 4), qRgb(0, 0, 0)));
                }
            }
        }
    }

    // The song's clicks against the frames lit on them: the sound starts
    // with the first frame, from the position given (before the song's
    // start: silence first), so each click is heard within a frame of the
    // frame that lights on it.
    void soundWithTheFirstFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fps");
        QTest::addColumn<qint64>("fromUs");
        for (const char *name : {"sync.mp4", "sync.webm"}) {
            QTest::addRow("%s from 2.3 s at 30 FPS", name) << name << 30 << qint64(2'300'000);
            QTest::addRow("%s from the start at 60 FPS", name) << name << 60 << qint64(0);
            QTest::addRow("%s from 0.4 s before the song at 25 FPS", name) << name << 25 << qint64(-400'000);
        }
    }
    void soundWithTheFirstFrame()
    {
        QFETCH(QString, name);
        QFETCH(int, fps);
        QFETCH(qint64, fromUs);
        // Clicks every 0.5 s from 0.25 s on, in a 48 kHz song and in a 44.1 kHz one.
        const std::vector<std::int64_t> beats = lumiplex_test::BeatGrid(120, 8.0);
        for (int rate : {44'100, 48'000}) {
            const lumiplex_test::ClickTrack track = lumiplex_test::MakeClicksAt(beats, 8.0, rate, 2, 0.02f);
            // The show lights the line for 0.1 s on each click after the start.
            std::vector<VideoSpan> spans;
            std::int64_t at = 0;
            std::vector<std::int64_t> lit;   // video time of each click heard
            for (std::int64_t beat : beats) {
                const std::int64_t t = beat - fromUs;
                if (t <= 0)
                    continue;
                if (t > 3'000'000)
                    break;
                spans.push_back({0, at, t});
                spans.push_back({1, t, t + 100'000});
                at = t + 100'000;
                lit.push_back(t);
            }
            QVERIFY(lit.size() >= 5);
            std::vector<VideoRun> runs;
            for (const VideoRowRun &r : VideoRowRuns(spans, fps))
                runs.push_back({r.row == 1 ? lineWithCells({50}) : LinePattern{}, r.frames});
            QTemporaryDir dir;
            const QString path = dir.filePath(name);
            QString error;
            QVERIFY2(WriteVideo(path, {800, 8, fps}, runs, {track.audio, fromUs}, {}, &error) == VideoWriteResult::Written,
                     qPrintable(error));

            const std::vector<QImage> pictures = decodePictures(path, 800, 8);
            std::int64_t frames = 0;
            for (const VideoRun &r : runs)
                frames += r.frames;
            QCOMPARE(std::int64_t(pictures.size()), frames);
            std::vector<double> litSeen;   // the seconds of each frame that lights up
            for (std::size_t i = 0; i < pictures.size(); ++i)
                if (cellSeen(pictures[i], 50) == '1' && (i == 0 || cellSeen(pictures[i - 1], 50) != '1'))
                    litSeen.push_back(double(i) / fps);
            const std::vector<float> sound = decodeSound(path);
            std::vector<double> heard;   // the seconds of each click's onset
            for (std::size_t i = 0; i < sound.size(); ++i) {
                if (std::abs(sound[i]) > 0.2f) {
                    heard.push_back(double(i) / 48'000);
                    i += 48'000 / 10;   // past the click
                }
            }
            QCOMPARE(litSeen.size(), lit.size());
            QVERIFY2(heard.size() >= lit.size(), qPrintable(QString::number(heard.size())));
            double worst = 0;
            double worstInSong = 0;
            for (std::size_t k = 0; k < lit.size(); ++k) {
                const double offset = heard[k] - litSeen[k];
                worst = std::max(worst, std::abs(offset));
                // The frame that lights is the first at or after the click:
                // heard within a frame before it.
                QVERIFY2(offset > -1.0 / fps - 0.004 && offset < 0.004,
                         qPrintable(QStringLiteral("%1 Hz: click %2 heard at %3 s, lit at %4 s")
                                        .arg(rate)
                                        .arg(k)
                                        .arg(heard[k])
                                        .arg(litSeen[k])));
                // And where the song has it: its time less the start.
                worstInSong = std::max(worstInSong, std::abs(heard[k] - double(lit[k]) / 1e6));
                QVERIFY2(std::abs(heard[k] - double(lit[k]) / 1e6) < 0.004,
                         qPrintable(QStringLiteral("%1 Hz: click %2 heard at %3 s, in the song at %4 s")
                                        .arg(rate)
                                        .arg(k)
                                        .arg(heard[k])
                                        .arg(double(lit[k]) / 1e6)));
            }
            qInfo("%s at %d Hz: the clicks heard at most %.1f ms from their time in the song (limit 4 ms), "
                  "%.1f ms from their lit frame's start (limit a frame, %.1f ms)",
                  qPrintable(name), rate, worstInSong * 1000, worst * 1000, 1000.0 / fps);
        }
    }

    // Cancel: no file, nothing beside it, a file that was there unchanged.
    void cancel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("mp4") << "show.mp4";
        QTest::addRow("webm") << "show.webm";
    }
    void cancel()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the video before");
        old.close();
        const std::vector<VideoRun> runs{{lineWithCells({5}), 100}};
        QString error;
        std::vector<qint64> seen;
        const VideoSound sound{lumiplex_test::MakeClicksAt({100'000}, 5.0).audio, 0};
        QCOMPARE(WriteVideo(path, {1280, 720, 30}, runs, sound, [&](qint64 done, qint64) {
                     seen.push_back(done);
                     return done < 40;
                 }, &error),
                 VideoWriteResult::Canceled);
        QCOMPARE(seen.back(), qint64(40));
        QCOMPARE(filesIn(dir.path()), QStringList{name});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the video before"));
    }

    // Failures say why in plain words and leave nothing behind.
    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("error");
        QTest::addRow("another ending") << "show.avi" << 800 << 30 << 3
                                        << "a video is written as MP4 (.mp4) or WebM (.webm)";
        QTest::addRow("too fast") << "show.mp4" << 800 << 61 << 3
                                  << "a video of 800 × 8 at 61 frames a second cannot be written";
        QTest::addRow("odd width") << "show.mp4" << 801 << 30 << 3
                                   << "a video of 801 × 8 at 30 frames a second cannot be written";
        QTest::addRow("no frames") << "show.webm" << 800 << 30 << 0 << "the video would have no frames";
        QTest::addRow("no folder") << "gone/show.webm" << 800 << 30 << 3 << "No such file or directory";
    }
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, fps);
        QFETCH(int, frames);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QString said;
        QCOMPARE(WriteVideo(dir.filePath(name), {width, 8, fps}, {{LinePattern{}, frames}}, {}, {}, &said),
                 VideoWriteResult::Failed);
        QCOMPARE(said, error);
        QCOMPARE(filesIn(dir.path()), QStringList{});
    }

    // A disk that fills up in the middle of the file (here a limit on a
    // file's size): the writing fails with the system's reason, wherever it
    // stops, and the file that was there stays.
    void diskFull_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("room");
        for (const char *name : {"full.mp4", "full.webm"})
            for (qint64 room : {qint64(200), qint64(20'000), qint64(300'000)})
                QTest::addRow("%s, %lld bytes", name, room) << name << room;
    }
    void diskFull()
    {
        QFETCH(QString, name);
        QFETCH(qint64, room);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the video before");
        old.close();
        // Random lines every frame, 10 s with a song: far more than the room.
        std::vector<VideoRun> runs;
        std::mt19937 random(3);
        for (int i = 0; i < 300; ++i) {
            LinePattern line{};
            for (auto &cell : line)
                cell = static_cast<unsigned char>(random() % 2);
            runs.push_back({line, 1});
        }
        const VideoSound sound{lumiplex_test::MakeClicksAt({100'000}, 12.0).audio, 0};
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = static_cast<rlim_t>(room);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const VideoWriteResult result = WriteVideo(path, {1280, 720, 30}, runs, sound, {}, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        QCOMPARE(result, VideoWriteResult::Failed);
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(filesIn(dir.path()), QStringList{name});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the video before"));
    }
};

QTEST_GUILESS_MAIN(VideoTest)
#include "tst_video.moc"
