// One pass of a show as an animated GIF, without a window: when each row is
// seen, the frames' delays in hundredths, and the GIF itself, read back with
// Qt's own GIF reader.

#include "editor/Preview.h"
#include "export/AnimationFrames.h"
#include "export/LineGif.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

#include <random>

using Spans = std::vector<std::array<std::int64_t, 3>>;   // row, start, end
using Timings = std::vector<std::array<int, 2>>;           // row, delay (cs)
using Marks = std::vector<std::int64_t>;
Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(Timings)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

Spans spansOf(const std::vector<RowSpan> &spans)
{
    Spans out;
    for (const RowSpan &span : spans)
        out.push_back({span.row, span.startUs, span.endUs});
    return out;
}

Timings timingsOf(const std::vector<GifFrameTiming> &frames)
{
    Timings out;
    for (const GifFrameTiming &frame : frames)
        out.push_back({frame.row, frame.delayCs});
    return out;
}

LinePattern lineWithCells(std::initializer_list<int> cells)
{
    LinePattern line{};
    for (int cell : cells)
        line[static_cast<std::size_t>(cell)] = 1;
    return line;
}

// The line as the preview strip draws it.
QImage previewOf(const LinePattern &line)
{
    QImage image(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    for (int cell = 0; cell < kCellCount; ++cell)
        DrawPreviewCell(image, cell, line[static_cast<std::size_t>(cell)]);
    return image;
}

struct ReadGif
{
    std::vector<QImage> frames;   // as Qt composes them: the whole picture each
    std::vector<int> delaysMs;
    int loopCount = 0;
    int declaredFrames = 0;
};

ReadGif readGif(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    ReadGif gif;
    gif.declaredFrames = reader.imageCount();
    gif.loopCount = reader.loopCount();
    QImage image;
    while (reader.read(&image)) {
        gif.frames.push_back(image.convertToFormat(QImage::Format_RGB32));
        gif.delaysMs.push_back(reader.nextImageDelay());
    }
    return gif;
}

// A device that takes the first `room` bytes and then refuses, as a full disk does.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        if (length > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_room -= length;
        return length;
    }

private:
    qint64 m_room;
};

} // namespace

class AnimationTest : public QObject
{
    Q_OBJECT

private slots:
    void passSpans_data()
    {
        QTest::addColumn<std::vector<int>>("holds");
        QTest::addColumn<bool>("beats");
        QTest::addColumn<int>("fps");
        QTest::addColumn<qint64>("songStart");   // where the steps begin (the song's start point)
        QTest::addColumn<qint64>("showStart");   // the show's clock at its start: song start + offset
        QTest::addColumn<qint64>("end");         // the song's end on that clock, or -1
        QTest::addColumn<Spans>("spans");
        const Marks marks{500'000, 1'000'000, 1'500'000, 2'000'000, 2'500'000};
        Q_UNUSED(marks)
        // A plain show waits one step for its first row; the animation starts with it.
        QTest::addRow("10 FPS, holds 1 3 2")
            << std::vector<int>{1, 3, 2} << false << 10 << qint64(0) << qint64(0) << qint64(-1)
            << Spans{{0, 0, 100'000}, {1, 100'000, 400'000}, {2, 400'000, 600'000}};
        // Steps on the marks from the start at 0.7 s; the marks run out in
        // the third row, which holds until the song ends at 3 s.
        QTest::addRow("beats, marks run out")
            << std::vector<int>{1, 2, 1, 1} << true << 0 << qint64(700'000) << qint64(700'000) << qint64(3'000'000)
            << Spans{{0, 0, 500'000}, {1, 500'000, 1'500'000}, {2, 1'500'000, 2'000'000}};
        // 600 ms of offset: at the start the show's clock reads 1.6 s, the
        // second step is due, the first row is passed by and the second
        // shows from the start; the song ends at 3.6 s on the show's clock.
        QTest::addRow("beats, offset passes a row")
            << std::vector<int>{1, 2, 1} << true << 0 << qint64(1'000'000) << qint64(1'600'000) << qint64(3'600'000)
            << Spans{{1, 0, 900'000}, {2, 900'000, 2'000'000}};
        // A negative offset: the show waits for its first step.
        QTest::addRow("beats, late frames")
            << std::vector<int>{1, 1} << true << 0 << qint64(1'000'000) << qint64(800'000) << qint64(2'800'000)
            << Spans{{0, 0, 500'000}, {1, 500'000, 1'000'000}};
        // The song ends in the second row; a step due at the very end shows nothing.
        QTest::addRow("10 FPS song ends")
            << std::vector<int>{1, 1, 1, 1} << false << 10 << qint64(0) << qint64(0) << qint64(250'000)
            << Spans{{0, 0, 100'000}, {1, 100'000, 150'000}};
        QTest::addRow("10 FPS song ends on a step")
            << std::vector<int>{1, 1, 1, 1} << false << 10 << qint64(0) << qint64(0) << qint64(300'000)
            << Spans{{0, 0, 100'000}, {1, 100'000, 200'000}};
        QTest::addRow("no mark after the start")
            << std::vector<int>{1, 1} << true << 0 << qint64(2'600'000) << qint64(2'600'000) << qint64(3'000'000)
            << Spans{};
        // Above 1000 FPS the show's steps have no time of their own.
        QTest::addRow("unpaced") << std::vector<int>{1, 1} << false << 2000 << qint64(0) << qint64(0) << qint64(-1)
                                 << Spans{};
        QTest::addRow("no rows") << std::vector<int>{} << false << 10 << qint64(0) << qint64(0) << qint64(-1)
                                 << Spans{};
    }

    void passSpans()
    {
        QFETCH(std::vector<int>, holds);
        QFETCH(bool, beats);
        QFETCH(int, fps);
        QFETCH(qint64, songStart);
        QFETCH(qint64, showStart);
        QFETCH(qint64, end);
        QFETCH(Spans, spans);
        const Marks marks{500'000, 1'000'000, 1'500'000, 2'000'000, 2'500'000};
        const StepSchedule schedule = beats ? StepSchedule::Beats(songStart, marks) : StepSchedule::Fps(songStart, fps);
        QCOMPARE(spansOf(PassSpans(ShowPlan(holds, schedule), showStart, end)), spans);
    }

    void gifTimings_data()
    {
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<Timings>("frames");
        // 30 FPS, holds 1 3 2 1 (the steps' times as the schedule rounds them):
        // 7 steps are 233.3 ms, 23 hundredths, however the frames round.
        QTest::addRow("30 FPS with holds")
            << Spans{{0, 0, 33'333}, {1, 33'333, 133'333}, {2, 133'333, 200'000}, {3, 200'000, 233'333}}
            << Timings{{0, 3}, {1, 10}, {2, 7}, {3, 3}};
        // 60 FPS: 1.67 hundredths a row. The rows start at 0 2 3 5 7 8 and
        // the pass ends at 10 hundredths; no player shows a frame of one
        // hundredth for its time, so the rows at 3 and 8 are no frames, and
        // the rest still end at 100 ms.
        QTest::addRow("60 FPS carried")
            << Spans{{0, 0, 16'667},       {1, 16'667, 33'333},  {2, 33'333, 50'000},
                     {3, 50'000, 66'667},  {4, 66'667, 83'333},  {5, 83'333, 100'000}}
            << Timings{{0, 2}, {1, 3}, {3, 2}, {4, 3}};
        // 4 ms rows: 20 ms in all, one frame.
        QTest::addRow("shorter than a hundredth")
            << Spans{{0, 0, 4'000}, {1, 4'000, 8'000}, {2, 8'000, 12'000}, {3, 12'000, 16'000}, {4, 16'000, 20'000}}
            << Timings{{0, 2}};
        // A last row of 10 ms starts one hundredth before the end: the row
        // before shows until the end.
        QTest::addRow("a short last row") << Spans{{0, 0, 50'000}, {1, 50'000, 60'000}} << Timings{{0, 6}};
        // 100 FPS, holds 2 1 3: the row of one hundredth cannot be a frame,
        // and the row after it, three hundredths long, still shows; the short
        // row goes into the frame before it.
        QTest::addRow("100 FPS, holds 2 1 3")
            << Spans{{0, 0, 20'000}, {1, 20'000, 30'000}, {2, 30'000, 60'000}}
            << Timings{{0, 3}, {2, 3}};
        // Ten rows at 100 FPS, one of them held 3 after two short rows: every
        // row of two hundredths or more shows, the short ones take turns.
        QTest::addRow("100 FPS, ten rows")
            << Spans{{0, 0, 10'000},       {1, 10'000, 20'000},  {2, 20'000, 30'000},  {3, 30'000, 40'000},
                     {4, 40'000, 50'000},  {5, 50'000, 80'000},  {6, 80'000, 90'000},  {7, 90'000, 110'000},
                     {8, 110'000, 120'000}, {9, 120'000, 130'000}}
            << Timings{{0, 2}, {2, 3}, {5, 4}, {7, 2}, {8, 2}};
        // The first row too short for a frame of its own, the second held 3:
        // the second shows from the start.
        QTest::addRow("a short first row") << Spans{{0, 0, 10'000}, {1, 10'000, 40'000}} << Timings{{1, 4}};
        QTest::addRow("shorter than half a hundredth") << Spans{{0, 0, 4'999}} << Timings{};
        // A row held for many steps is one long frame.
        QTest::addRow("a long hold") << Spans{{0, 0, 9'999'000'000}} << Timings{{0, 999'900}};
        QTest::addRow("nothing") << Spans{} << Timings{};
    }

    void gifTimings()
    {
        QFETCH(Spans, spans);
        QFETCH(Timings, frames);
        std::vector<RowSpan> rowSpans;
        for (const auto &span : spans)
            rowSpans.push_back({static_cast<int>(span[0]), span[1], span[2]});
        QCOMPARE(timingsOf(GifTimings(rowSpans)), frames);
    }

    // Long shows: whatever the rate and holds, the frames add up to the
    // pass's length to the hundredth, none is shorter than players keep,
    // they follow the rows' order, and every row of two hundredths or more
    // has a frame of its own, at least as long as its span rounds to.
    void lengthKeptOverLongShows_data()
    {
        QTest::addColumn<int>("fps");
        for (int fps : {7, 24, 30, 60, 75, 100, 144, 150, 999})
            QTest::addRow("%d FPS", fps) << fps;
    }
    void lengthKeptOverLongShows()
    {
        QFETCH(int, fps);
        std::mt19937 random(fps);
        std::vector<int> holds(5000);
        for (int &hold : holds)
            hold = 1 + static_cast<int>(random() % 4);
        const ShowPlan plan(holds, StepSchedule::Fps(0, fps));
        const std::vector<RowSpan> spans = PassSpans(plan, 0);
        QCOMPARE(spans.size(), holds.size());
        const std::vector<GifFrameTiming> frames = GifTimings(spans);
        std::int64_t total = 0;
        std::vector<int> delayOfRow(holds.size(), 0);
        int previousRow = -1;
        for (const GifFrameTiming &frame : frames) {
            QVERIFY(frame.delayCs >= kMinGifDelayCs);
            QVERIFY(frame.row > previousRow);
            previousRow = frame.row;
            delayOfRow[static_cast<std::size_t>(frame.row)] = frame.delayCs;
            total += frame.delayCs;
        }
        const std::int64_t lengthUs = plan.EndUs(plan.Rows() - 1) - plan.StartUs(0);
        QCOMPARE(total, (lengthUs + 5'000) / 10'000);
        int kept = 0;
        for (const RowSpan &span : spans) {
            const std::int64_t us = span.endUs - span.startUs;
            if (us < 20'000)
                continue;
            ++kept;
            const std::int64_t rounded = (span.endUs + 5'000) / 10'000 - (span.startUs + 5'000) / 10'000;
            QVERIFY2(delayOfRow[static_cast<std::size_t>(span.row)] >= rounded,
                     qPrintable(QStringLiteral("row %1 of %2 us: %3 cs")
                                    .arg(span.row)
                                    .arg(us)
                                    .arg(delayOfRow[static_cast<std::size_t>(span.row)])));
        }
        QVERIFY(kept > 0 || fps > 100);
    }

    // What Qt reads back: every frame the whole picture of its line as the
    // preview draws it, each for its delay; a line that did not change and a
    // delay too long for one GIF frame included.
    void readBack_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::addRow("repeat: plays for ever") << true;
        QTest::addRow("single: plays once") << false;
    }
    void readBack()
    {
        QFETCH(bool, loop);
        const std::vector<LineGifFrame> frames{
            {lineWithCells({0}), 3},
            {lineWithCells({99}), 10},
            {lineWithCells({99}), 7},   // the same line again
            {lineWithCells({10, 11, 12, 50}), 70'000},   // longer than a GIF frame holds
            {LinePattern{}, 2},
        };
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        std::vector<std::size_t> progress;
        QCOMPARE(WriteLineGif(out, frames, loop, [&](std::size_t n) { progress.push_back(n); return true; }, &error),
                 GifWriteResult::Written);
        QCOMPARE(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5}));

        const ReadGif gif = readGif(out.data());
        // The long frame is two of the same picture: 65535 and 4465 hundredths.
        QCOMPARE(gif.frames.size(), std::size_t(6));
        QCOMPARE(gif.declaredFrames, 6);
        QCOMPARE(gif.delaysMs, (std::vector<int>{30, 100, 70, 655'350, 44'650, 20}));
        const std::size_t source[] = {0, 1, 2, 3, 3, 4};
        for (std::size_t i = 0; i < gif.frames.size(); ++i) {
            QCOMPARE(gif.frames[i].size(), QSize(kPreviewWidth, kPreviewHeight));
            QVERIFY2(gif.frames[i] == previewOf(frames[source[i]].line), qPrintable(QString::number(i)));
        }
        QCOMPARE(gif.loopCount, loop ? -1 : 0);
    }

    // Random lines: the frames carry only what changed, and what Qt composes
    // is each line whole.
    void readBackRandomLines()
    {
        std::mt19937 random(42);
        std::vector<LineGifFrame> frames(300);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            LinePattern line = i > 0 ? frames[i - 1].line : LinePattern{};
            // Some frames change one cell, some a stretch, some everything.
            const int kind = static_cast<int>(random() % 3);
            const int from = static_cast<int>(random() % 100);
            const int to = kind == 0 ? from : kind == 1 ? std::min(99, from + static_cast<int>(random() % 20)) : 99;
            for (int cell = kind == 2 ? 0 : from; cell <= to; ++cell)
                line[static_cast<std::size_t>(cell)] = static_cast<unsigned char>(random() % 2);
            frames[i] = {line, 2 + static_cast<int>(random() % 5)};
        }
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        QCOMPARE(WriteLineGif(out, frames, true, {}, &error), GifWriteResult::Written);
        const ReadGif gif = readGif(out.data());
        QCOMPARE(gif.frames.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            QVERIFY2(gif.frames[i] == previewOf(frames[i].line), qPrintable(QString::number(i)));
            QCOMPARE(gif.delaysMs[i], frames[i].delayCs * 10);
        }
    }

    void cancel()
    {
        const std::vector<LineGifFrame> frames(10, LineGifFrame{lineWithCells({5}), 2});
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString error;
        std::size_t calls = 0;
        QCOMPARE(WriteLineGif(out, frames, true, [&](std::size_t n) { ++calls; return n < 4; }, &error),
                 GifWriteResult::Canceled);
        QCOMPARE(calls, std::size_t(4));
    }

    // A device that stops taking bytes fails the writing, with its reason,
    // wherever it stops: in the header, in a frame, in the trailer.
    void writeFails_data()
    {
        QTest::addColumn<qint64>("room");
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        const std::vector<LineGifFrame> frames(3, LineGifFrame{lineWithCells({5}), 2});
        QString error;
        WriteLineGif(whole, frames, true, {}, &error);
        for (qint64 room : {qint64(0), qint64(10), qint64(200), whole.size() - 1})
            QTest::addRow("%lld of %lld bytes", room, whole.size()) << room;
    }
    void writeFails()
    {
        QFETCH(qint64, room);
        const std::vector<LineGifFrame> frames(3, LineGifFrame{lineWithCells({5}), 2});
        FullDevice device(room);
        QString error;
        QCOMPARE(WriteLineGif(device, frames, true, {}, &error), GifWriteResult::Failed);
        QCOMPARE(error, QStringLiteral("No space left on device"));
    }
};

QTEST_GUILESS_MAIN(AnimationTest)
#include "tst_animation.moc"
