// The show engine on its own, with no window: a list of rows, the show's
// document, outputs of the test's own that note what reaches them and when,
// and clocks on simulated time.

#include "ManualClock.h"
#include "SongSupport.h"

#include "base/ShowOutput.h"
#include "elements/Element.h"
#include "elements/ListRows.h"
#include "show/ShowDocument.h"
#include "show/ShowEngine.h"

#include <QApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace lumiplex_test;

namespace {

// What reached an output: each frame's first lit cell (-1: dark) with the
// show's time it arrived at, and each DiscardQueued.
class FakeOutput : public ShowOutput
{
public:
    struct Got
    {
        std::int64_t atUs;
        int cell;   // the frame's first lit cell; -1 dark; -2 a discard
        bool operator==(const Got &other) const { return atUs == other.atUs && cell == other.cell; }
    };

    explicit FakeOutput(ManualClocks &clocks, std::int64_t lead = 0) : leadUs(lead), m_clocks(clocks) {}

    bool IsOpen() const override { return open; }
    std::int64_t LeadUs() const override { return leadUs; }
    void SendFrame(const LinePattern &pattern) override
    {
        int cell = -1;
        for (int c = 0; c < kCellCount && cell < 0; ++c)
            if (pattern[static_cast<std::size_t>(c)])
                cell = c;
        got.push_back({Now(), cell});
    }
    void DiscardQueued() override { got.push_back({Now(), -2}); }
    void NoteCapacity(int stepsPerSecond) override { noted = stepsPerSecond; }
    void PassedBy(std::uint64_t frames) override { passed += frames; }

    // The frames alone.
    std::vector<Got> Frames() const
    {
        std::vector<Got> frames;
        for (const Got &g : got)
            if (g.cell != -2)
                frames.push_back(g);
        return frames;
    }

    bool open = true;
    std::int64_t leadUs;
    std::vector<Got> got;
    int noted = -1;
    std::uint64_t passed = 0;

private:
    std::int64_t Now() const { return m_clocks.HasLatest() ? m_clocks.Latest().NowUs() : -1; }

    ManualClocks &m_clocks;
};

char *toString(const FakeOutput::Got &got)
{
    return QTest::toString(QStringLiteral("%1 us: %2").arg(got.atUs).arg(got.cell));
}

} // namespace

namespace QTest {
template <>
char *toString(const std::vector<FakeOutput::Got> &frames)
{
    QStringList parts;
    for (const FakeOutput::Got &g : frames)
        parts << QStringLiteral("%1:%2").arg(g.atUs).arg(g.cell);
    return QTest::toString(parts.join(QStringLiteral(", ")));
}
} // namespace QTest

// A show's rows (row r lights cell r, held as given), its document and engine.
struct Show
{
    explicit Show(const std::vector<int> &holds)
    {
        for (std::size_t r = 0; r < holds.size(); ++r) {
            auto element = CreateElement();
            element->item->setText(QStringLiteral("Row%1").arg(r));
            (*element->pattern)[r] = 1;
            element->hold = holds[r];
            list.addItem(elements.Append(std::move(element))->item);
        }
        engine.SetClocks(&clocks);
    }

    // Pad `pad` plays these rows in this mode.
    void SetPad(int pad, const std::vector<int> &rowsOfCue, CueMode mode)
    {
        Cue cue;
        for (int r : rowsOfCue)
            cue.rows.push_back(list.item(r));
        cue.mode = mode;
        doc.PutPad(pad, cue);
    }

    QListWidget list;   // never shown: the rows' store
    ElementList elements;
    ListRows rows{list, elements};
    ShowDocument doc{rows};
    ManualClocks clocks;
    ShowEngine engine{doc};
};

class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    // At 10 FPS, Single: each row at its step (holds 1, 2, 1 are steps 1,
    // 2 and 4), the window told of each, and the step after the pass ends
    // the show.
    void playsThePassAtItsSteps()
    {
        Show show({1, 2, 1});
        show.doc.SetFpsText("10");
        show.doc.SetRepeat(false);
        FakeOutput out(show.clocks);
        show.engine.AddOutput(out);
        QSignalSpy played(&show.engine, &ShowEngine::RowPlayed);
        QSignalSpy stopped(&show.engine, &ShowEngine::Stopped);
        show.engine.StartOrStop();
        QVERIFY(show.engine.IsRunning());
        QCOMPARE(out.noted, 10);
        show.clocks.Latest().Run(450'000);
        using G = FakeOutput::Got;
        QCOMPARE(out.Frames(), (std::vector<G>{{100'000, 0}, {200'000, 1}, {400'000, 2}}));
        QCOMPARE(played.size(), 3);
        QCOMPARE(stopped.size(), 0);
        show.clocks.Latest().Run(100'000);
        QCOMPARE(stopped.size(), 1);   // at step 5, the end of the pass
        QVERIFY(!show.engine.IsRunning());
        QCOMPARE(out.got.back(), (G{500'000, -2}));   // what was queued goes with the show
    }

    // Each output gets each frame its lead earlier (or later) than the
    // moment it is seen; the window hears of the row at that moment; the
    // show ends once the output that is latest had the pass's last frame.
    void eachOutputAtItsOwnLead()
    {
        Show show({1, 1});
        show.doc.SetFpsText("10");
        show.doc.SetRepeat(false);
        FakeOutput plain(show.clocks), early(show.clocks, 30'000), late(show.clocks, -20'000);
        show.engine.AddOutput(plain);
        show.engine.AddOutput(early);
        show.engine.AddOutput(late);
        std::vector<std::int64_t> seen;
        connect(&show.engine, &ShowEngine::RowPlayed, this,
                [&](int) { seen.push_back(show.clocks.Latest().NowUs()); });
        QSignalSpy stopped(&show.engine, &ShowEngine::Stopped);
        show.engine.StartOrStop();
        ManualClock &clock = show.clocks.Latest();
        clock.Run(300'000);
        QCOMPARE(stopped.size(), 0);   // the late output has yet to see the end
        clock.Run(30'000);
        QCOMPARE(stopped.size(), 1);
        using G = FakeOutput::Got;
        QCOMPARE(plain.Frames(), (std::vector<G>{{100'000, 0}, {200'000, 1}}));
        QCOMPARE(early.Frames(), (std::vector<G>{{70'000, 0}, {170'000, 1}}));
        QCOMPARE(late.Frames(), (std::vector<G>{{120'000, 0}, {220'000, 1}}));
        QCOMPARE(seen, (std::vector<std::int64_t>{100'000, 200'000}));
    }

    // A lead changed while the show plays counts from the next frame on;
    // made so long that frames are due at once, only the latest goes, and
    // the output hears of the one it lost. Another output, of no lead, still
    // gets every frame at its moment.
    void leadChangedDuringTheShow()
    {
        Show show({1, 1, 1, 1, 1, 1});
        show.doc.SetFpsText("10");
        FakeOutput out(show.clocks), plain(show.clocks);
        show.engine.AddOutput(out);
        show.engine.AddOutput(plain);
        show.engine.StartOrStop();
        ManualClock &clock = show.clocks.Latest();
        clock.Run(150'000);
        out.leadUs = 100'000;
        clock.Run(200'000);
        using G = FakeOutput::Got;
        // At the first look after the change (200 ms) row 1, due then, and
        // row 2, due at 300 ms and now to leave 100 ms early, are both due:
        // row 2 goes; row 3 then 100 ms early.
        QCOMPARE(out.Frames(), (std::vector<G>{{100'000, 0}, {200'000, 2}, {300'000, 3}}));
        QCOMPARE(out.passed, std::uint64_t(1));
        QCOMPARE(plain.Frames(), (std::vector<G>{{100'000, 0}, {200'000, 1}, {300'000, 2}}));
        QCOMPARE(plain.passed, std::uint64_t(0));
        show.engine.Stop();
    }

    // STOP! and Blackout reach every output at once, whatever waits for a
    // later moment; Blackout sends the dark frame to each.
    void blackoutReachesEveryOutputAtOnce()
    {
        Show show({1, 1, 1});
        show.doc.SetFpsText("10");
        FakeOutput plain(show.clocks), early(show.clocks, 150'000), late(show.clocks, -50'000);
        for (FakeOutput *out : {&plain, &early, &late})
            show.engine.AddOutput(*out);
        QSignalSpy dark(&show.engine, &ShowEngine::BlackedOut);
        show.engine.StartOrStop();
        ManualClock &clock = show.clocks.Latest();
        clock.Run(120'000);   // early has row 1 already, late not yet row 0
        show.engine.Blackout();
        QVERIFY(!show.engine.IsRunning());
        QCOMPARE(dark.size(), 1);
        clock.Run(500'000);
        using G = FakeOutput::Got;
        QCOMPARE(plain.got, (std::vector<G>{{100'000, 0}, {120'000, -2}, {120'000, -1}}));
        QCOMPARE(early.got, (std::vector<G>{{0, 0}, {50'000, 1}, {120'000, -2}, {120'000, -1}}));
        QCOMPARE(late.got, (std::vector<G>{{120'000, -2}, {120'000, -1}}));
    }

    // Settings that make no show: the reason, and nothing starts.
    void refusesWhatMakesNoShow_data()
    {
        QTest::addColumn<QString>("fps");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("fraction") << "2.5";
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-3";
    }
    void refusesWhatMakesNoShow()
    {
        QFETCH(QString, fps);
        Show show({1});
        show.doc.SetFpsText(fps);
        FakeOutput out(show.clocks);
        show.engine.AddOutput(out);
        QSignalSpy refused(&show.engine, &ShowEngine::Refused);
        QSignalSpy started(&show.engine, &ShowEngine::Started);
        show.engine.StartOrStop();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0][0].toString(), QStringLiteral("info"));
        QCOMPARE(refused[0][1].toString(), QStringLiteral("Please set a number to FPS field!"));
        QCOMPARE(started.size(), 0);
        QVERIFY(!show.engine.IsRunning());
        QVERIFY(out.got.empty());
    }

    // "Test selected": the line once to every output; with none open, or
    // no row current, the reason.
    void testRow()
    {
        Show show({1, 1});
        FakeOutput a(show.clocks), b(show.clocks);
        show.engine.AddOutput(a);
        show.engine.AddOutput(b);
        QSignalSpy refused(&show.engine, &ShowEngine::Refused);
        QSignalSpy tested(&show.engine, &ShowEngine::RowTested);
        show.engine.TestRow(-1);
        QCOMPARE(refused.takeFirst().at(1).toString(), QStringLiteral("None selected!"));
        show.engine.TestRow(1);
        QCOMPARE(tested.takeFirst().at(0).toInt(), 1);
        QCOMPARE(a.got.size(), 1u);
        QCOMPARE(a.got[0].cell, 1);
        QCOMPARE(b.got.size(), 1u);
        a.open = b.open = false;
        show.engine.TestRow(1);
        QCOMPARE(refused.takeFirst().at(1).toString(), QStringLiteral("The com port is not connected!"));
        QCOMPARE(a.got.size(), 1u);
    }

    // An output taken away during a show hears no more of it; one added
    // joins with the frames still to come.
    void outputsComeAndGoDuringAShow()
    {
        Show show({1, 1, 1, 1});
        show.doc.SetFpsText("10");
        FakeOutput first(show.clocks), second(show.clocks);
        show.engine.AddOutput(first);
        show.engine.StartOrStop();
        ManualClock &clock = show.clocks.Latest();
        clock.Run(150'000);
        show.engine.AddOutput(second);
        clock.Run(100'000);
        show.engine.RemoveOutput(first);
        clock.Run(200'000);
        show.engine.Stop();
        using G = FakeOutput::Got;
        QCOMPARE(first.Frames(), (std::vector<G>{{100'000, 0}, {200'000, 1}}));
        QCOMPARE(second.Frames(), (std::vector<G>{{200'000, 1}, {300'000, 2}, {400'000, 3}}));
    }

    // Repeat: the pass starts over at once, for as long as the show runs;
    // a stalled machine passes by the steps it missed, on every output.
    void repeatAndStall()
    {
        Show show({1, 1, 1});
        show.doc.SetFpsText("10");
        FakeOutput out(show.clocks), early(show.clocks, 20'000);
        show.engine.AddOutput(out);
        show.engine.AddOutput(early);
        show.engine.StartOrStop();
        ManualClock &clock = show.clocks.Latest();
        clock.Run(400'000);
        clock.Stall(350'000);   // to 750 ms: steps 5, 6 and 7 were due
        clock.Run(50'000);
        show.engine.Stop();
        using G = FakeOutput::Got;
        QCOMPARE(out.Frames(), (std::vector<G>{{100'000, 0}, {200'000, 1}, {300'000, 2}, {400'000, 0},
                                               {750'000, 0}, {800'000, 1}}));
        QCOMPARE(early.Frames(), (std::vector<G>{{80'000, 0}, {180'000, 1}, {280'000, 2}, {380'000, 0},
                                                 {750'000, 0}, {780'000, 1}}));
    }
};

// Live play: pads fired and let go, quantized to the step or the beat.
class LiveEngineTest : public QObject
{
    Q_OBJECT

    using G = FakeOutput::Got;

private slots:
    // A pad with no show running starts a live show: its first row at
    // once, the next at the next step; played once, then dark, the show
    // waiting for the next pad.
    void padStartsALiveShow()
    {
        Show show({1, 1, 1, 1});
        show.doc.SetFpsText("10");
        show.SetPad(0, {1, 3}, CueMode::Once);
        FakeOutput out(show.clocks);
        show.engine.AddOutput(out);
        QSignalSpy playing(&show.engine, &ShowEngine::PadPlaying);
        show.engine.FirePad(0);
        QVERIFY(show.engine.IsLive());
        ManualClock &clock = show.clocks.Latest();
        clock.Run(350'000);
        QCOMPARE(out.Frames(), (std::vector<G>{{0, 1}, {100'000, 3}, {200'000, -1}}));
        QCOMPARE(playing.size(), 2);
        QCOMPARE(playing[0][0].toInt(), 0);
        QCOMPARE(playing[1][0].toInt(), -1);
        QVERIFY(show.engine.IsRunning());   // dark, for the next pad
        show.engine.Stop();
    }

    // Quantized to the beat of the live tempo (120 BPM from the show's
    // start): a pad fired at 120 ms begins at 500 ms on the dot, while the
    // list plays on until then; its rows follow at the steps after it. A
    // looped cue goes on until another pad hands over, at the next step.
    void quantizedToTheBeat()
    {
        Show show({1, 1, 1, 1});
        show.doc.SetFpsText("10");
        show.SetPad(0, {2}, CueMode::Loop);
        show.SetPad(1, {3}, CueMode::Once);
        FakeOutput out(show.clocks);
        show.engine.AddOutput(out);
        show.engine.StartOrStop();
        ManualClock &clock = show.clocks.Latest();
        show.engine.SetQuantize(Quantize::Beat, 4);
        clock.Run(120'000);
        show.engine.FirePad(0);
        clock.Run(530'000);   // 650 ms
        QCOMPARE(out.Frames(), (std::vector<G>{{100'000, 0}, {200'000, 1}, {300'000, 2}, {400'000, 3},
                                               {500'000, 2}, {600'000, 2}}));
        show.engine.SetQuantize(Quantize::Step, 4);
        show.engine.FirePad(1);   // at 650 ms: the next step is 700 ms
        clock.Run(200'000);
        QCOMPARE(out.Frames().back().atUs, 800'000);
        QCOMPARE(out.Frames()[6], (G{700'000, 3}));
        QCOMPARE(out.Frames()[7], (G{800'000, -1}));
        show.engine.Stop();
    }

    // Not quantized, a pad fired 5 ms before the show's next step starts at
    // once and its first row keeps a whole step: its steps count from the
    // press, so the row is neither cut to 5 ms nor passed over for the next
    // one by an output that takes its frames 20 ms early.
    void firedAtOnceKeepsItsWholeStep()
    {
        Show show({1, 1, 1, 1});
        show.doc.SetFpsText("10");
        show.SetPad(0, {2, 3}, CueMode::Once);
        FakeOutput out(show.clocks, 20'000);
        show.engine.AddOutput(out);
        show.engine.StartOrStop();
        ManualClock &clock = show.clocks.Latest();
        clock.Run(95'000);
        show.engine.FirePad(0);
        clock.Run(300'000);
        QCOMPARE(out.Frames(), (std::vector<G>{{80'000, 0}, {95'000, 2}, {175'000, 3}, {275'000, -1}}));
        show.engine.Stop();
    }

    // "While held": over and over while the pad is down, dark at once when
    // it is let go; STOP! ends live play.
    void whileHeld()
    {
        Show show({1, 2});
        show.doc.SetFpsText("10");
        show.SetPad(5, {0, 1}, CueMode::WhileHeld);
        FakeOutput out(show.clocks, 20'000);
        show.engine.AddOutput(out);
        QSignalSpy playing(&show.engine, &ShowEngine::PadPlaying);
        show.engine.FirePad(5);
        ManualClock &clock = show.clocks.Latest();
        clock.Run(450'000);
        show.engine.ReleasePad(5);
        clock.Run(200'000);
        // Row 1 held two steps; the output 20 ms ahead of each step.
        QCOMPARE(out.Frames(), (std::vector<G>{{0, 0}, {80'000, 1}, {280'000, 0}, {380'000, 1}, {450'000, -1}}));
        QCOMPARE(playing.last().at(0).toInt(), -1);
        show.engine.Stop();
        QVERIFY(!show.engine.IsLive());
    }

    // Rehearsing a part: rows 1 and 2 over and over.
    void loopThisPart()
    {
        Show show({1, 1, 1, 1});
        show.doc.SetFpsText("10");
        FakeOutput out(show.clocks);
        show.engine.AddOutput(out);
        show.engine.LoopRows(1, 2);
        for (int i = 0; i < 6; ++i) {
            show.clocks.Latest().Run(100'000);
            QCoreApplication::processEvents();   // the part starts over
        }
        std::vector<int> rows;
        for (const G &g : out.Frames())
            rows.push_back(g.cell);
        QCOMPARE(rows, (std::vector<int>{1, 2, 1, 2}));
        show.engine.Stop();
    }

    // Taps in a show on beats at two steps a beat: between two taps the
    // show steps twice, as the marks play back afterwards.
    void tapsDivideTheirBeat()
    {
        QTemporaryDir dir;
        const QString song = dir.filePath("song.wav");
        QString error;
        QVERIFY(SaveAudioFile(song, *MakeClickTrack(60, 10.0).audio, &error));
        Show show({1, 1, 1, 1, 1, 1, 1, 1});
        show.doc.PutSong(song, {});
        show.doc.PutByBeats(true);
        show.doc.PutStepsPerBeat("2");
        FakeOutput out(show.clocks);
        show.engine.AddOutput(out);
        show.engine.StartOrStop();
        ManualClock &clock = show.clocks.Latest();
        for (std::int64_t tap : {1'000'000, 2'000'000, 3'000'000}) {
            clock.Run(tap - clock.NowUs());
            std::vector<std::int64_t> beats = show.doc.Beats();
            beats.push_back(tap);
            show.doc.ChangeBeats(DiffBeatMarks(show.doc.Beats(), beats), true, true);
        }
        clock.Run(600'000);
        // The first tap plays row 0; from the second on each beat has two steps.
        QCOMPARE(out.Frames(), (std::vector<G>{{1'000'000, 0}, {2'000'000, 1}, {2'500'000, 2}, {3'000'000, 3},
                                               {3'500'000, 4}}));
        show.engine.Stop();
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    EngineTest engine;
    LiveEngineTest live;
    return QTest::qExec(&engine, argc, argv) | QTest::qExec(&live, argc, argv);
}
#include "tst_engine.moc"
