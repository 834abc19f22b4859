// Live play's parts without a window: when a fired pad starts, the live
// tempo and the MIDI clock's, MIDI messages, the pads' keys, and the pads
// as kept beside the list.

#include "live/LiveTempo.h"
#include "live/MidiClockTempo.h"
#include "live/MidiMessage.h"
#include "live/PadBank.h"
#include "live/PadKeys.h"
#include "live/Quantizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using Marks = std::vector<std::int64_t>;
Q_DECLARE_METATYPE(Marks)
Q_DECLARE_METATYPE(Quantize)

namespace {

// A grid of the test's own: a steady tempo, or marks when there are some.
struct GridCase
{
    double bpm = 0;
    std::int64_t refUs = 0;
    double refBeat = 0;
    Marks marks;
};

// Pulses of a clock at `bpm` from `startUs`, `count` of them.
std::vector<std::int64_t> Pulses(double bpm, std::int64_t startUs, int count)
{
    std::vector<std::int64_t> times;
    const double pulseUs = 60'000'000.0 / (bpm * 24);
    for (int i = 0; i < count; ++i)
        times.push_back(startUs + std::llround(i * pulseUs));
    return times;
}

} // namespace
Q_DECLARE_METATYPE(GridCase)

class LiveTest : public QObject
{
    Q_OBJECT

private slots:
    void quantize_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<GridCase>("grid");
        QTest::addColumn<int>("stepsPerBeat");
        QTest::addColumn<qint64>("periodUs");
        QTest::addColumn<qint64>("originUs");
        QTest::addColumn<int>("beatsPerBar");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("start");

        const GridCase at120{120, 0, 0, {}};
        const int off = int(Quantize::Off), step = int(Quantize::Step), beat = int(Quantize::Beat),
                  bar = int(Quantize::Bar);
        QTest::addRow("off: at once") << off << at120 << 0 << qint64(0) << qint64(0) << 4 << qint64(1'234'567)
                                      << qint64(1'234'567);
        QTest::addRow("beat: the next one") << beat << at120 << 0 << qint64(0) << qint64(0) << 4 << qint64(1'200'000)
                                            << qint64(1'500'000);
        QTest::addRow("beat: on a beat is at once")
            << beat << at120 << 0 << qint64(0) << qint64(0) << 4 << qint64(1'500'000) << qint64(1'500'000);
        QTest::addRow("beat: just past one waits a whole beat")
            << beat << at120 << 0 << qint64(0) << qint64(0) << 4 << qint64(1'500'001) << qint64(2'000'000);
        // Beat 7 of 128.3 BPM falls between two microseconds: pressed on
        // its microsecond the pad starts then, not a beat later.
        QTest::addRow("beat: on a beat of an uneven tempo")
            << beat << GridCase{128.3, 0, 0, {}} << 0 << qint64(0) << qint64(0) << 4 << qint64(3'273'578)
            << qint64(3'273'578);
        QTest::addRow("bar: the next bar's first beat")
            << bar << at120 << 0 << qint64(0) << qint64(0) << 4 << qint64(1'200'000) << qint64(2'000'000);
        QTest::addRow("bar: just past a bar waits for the next")
            << bar << at120 << 0 << qint64(0) << qint64(0) << 4 << qint64(2'000'001) << qint64(4'000'000);
        QTest::addRow("bar: three beats a bar") << bar << at120 << 0 << qint64(0) << qint64(0) << 3
                                                << qint64(1'200'000) << qint64(1'500'000);
        // As Link gives it: beat 5.5 now, at 90 BPM; the bar (4) starts at beat 8.
        QTest::addRow("bar: a tempo's phase from outside")
            << bar << GridCase{90, 1'000'000, 5.5, {}} << 0 << qint64(0) << qint64(0) << 4 << qint64(1'000'000)
            << qint64(2'666'667);
        QTest::addRow("step: four a beat") << step << at120 << 4 << qint64(0) << qint64(0) << 4 << qint64(1'200'000)
                                           << qint64(1'250'000);
        QTest::addRow("step: at an FPS from the show's start")
            << step << at120 << 0 << qint64(33'333) << qint64(10'000) << 4 << qint64(100'000) << qint64(109'999);
        QTest::addRow("step: on a step is at once")
            << step << at120 << 0 << qint64(33'333) << qint64(10'000) << 4 << qint64(76'666) << qint64(76'666);
        QTest::addRow("step: before the steps' origin")
            << step << at120 << 0 << qint64(100'000) << qint64(1'000'000) << 4 << qint64(850'000) << qint64(900'000);

        const GridCase song{0, 0, 0, {1'000'000, 1'500'000, 2'100'000, 2'600'000, 3'000'000}};
        QTest::addRow("marks: the next mark") << beat << song << 0 << qint64(0) << qint64(0) << 4 << qint64(1'600'000)
                                              << qint64(2'100'000);
        QTest::addRow("marks: the bar's first mark")
            << bar << song << 0 << qint64(0) << qint64(0) << 4 << qint64(1'600'000) << qint64(3'000'000);
        QTest::addRow("marks: past the last, at the last marks' pace")
            << bar << song << 0 << qint64(0) << qint64(0) << 4 << qint64(3'100'000) << qint64(4'600'000);
        QTest::addRow("marks: before the first, at the first marks' pace")
            << beat << song << 0 << qint64(0) << qint64(0) << 4 << qint64(100'000) << qint64(500'000);
        QTest::addRow("marks: steps between uneven marks")
            << step << song << 2 << qint64(0) << qint64(0) << 4 << qint64(2'200'000) << qint64(2'350'000);
        QTest::addRow("no tempo: at once") << beat << GridCase{} << 0 << qint64(0) << qint64(0) << 4
                                           << qint64(700'000) << qint64(700'000);
        QTest::addRow("one mark is no grid") << bar << GridCase{0, 0, 0, {1'000'000}} << 0 << qint64(0) << qint64(0)
                                             << 4 << qint64(700'000) << qint64(700'000);
        QTest::addRow("steps of beats without beats: at once")
            << step << GridCase{} << 4 << qint64(0) << qint64(0) << 4 << qint64(700'000) << qint64(700'000);
    }

    void quantize()
    {
        QFETCH(int, choice);
        QFETCH(GridCase, grid);
        QFETCH(int, stepsPerBeat);
        QFETCH(qint64, periodUs);
        QFETCH(qint64, originUs);
        QFETCH(int, beatsPerBar);
        QFETCH(qint64, now);
        QFETCH(qint64, start);
        const BeatGrid beats =
            grid.marks.empty() ? BeatGrid::Steady(grid.bpm, grid.refUs, grid.refBeat) : BeatGrid::Marks(grid.marks);
        const StepGrid steps = stepsPerBeat > 0 ? StepGrid::PerBeat(stepsPerBeat) : StepGrid::Period(periodUs, originUs);
        const qint64 got = QuantizedStartUs(Quantize(choice), now, beats, steps, beatsPerBar);
        QCOMPARE(got, start);
        QVERIFY(got >= now);
    }

    // Beats and times are each other's inverse, on marks and on a tempo.
    void beatsAndTimesAgree()
    {
        const Marks marks{1'000'000, 1'500'000, 2'100'000, 2'600'000};
        for (const BeatGrid &grid : {BeatGrid::Marks(marks), BeatGrid::Steady(97.5, 400'000, 3.25)})
            for (double beat : {-1.5, 0.0, 0.5, 1.0, 2.75, 3.0, 6.2})
                QVERIFY2(std::abs(BeatAt(grid, TimeOfBeat(grid, beat)) - beat) < 2e-6, qPrintable(QString::number(beat)));
    }

    void clockTempo_data()
    {
        QTest::addColumn<double>("bpm");
        QTest::addColumn<int>("pulses");
        QTest::addColumn<int>("odd");      // a pulse out of time, or -1
        QTest::addColumn<qint64>("oddUs"); // how far (late > 0)
        QTest::addColumn<int>("jitterUs"); // each pulse up to this far off
        QTest::addColumn<int>("cycleUs");  // each pulse timed at the end of its cycle (JACK's)
        QTest::addColumn<double>("tolerance");
        QTest::addRow("120, two beats") << 120.0 << 49 << -1 << qint64(0) << 0 << 0 << 0.001;
        QTest::addRow("60, two beats") << 60.0 << 49 << -1 << qint64(0) << 0 << 0 << 0.001;
        QTest::addRow("240, two beats") << 240.0 << 49 << -1 << qint64(0) << 0 << 0 << 0.001;
        QTest::addRow("128.4, half a beat") << 128.4 << 13 << -1 << qint64(0) << 0 << 0 << 0.001;
        QTest::addRow("one pulse 8 ms late") << 120.0 << 96 << 60 << qint64(8'000) << 0 << 0 << 0.01;
        QTest::addRow("one pulse 8 ms early") << 120.0 << 96 << 60 << qint64(-8'000) << 0 << 0 << 0.01;
        QTest::addRow("one pulse 12 ms late at 174") << 174.0 << 96 << 70 << qint64(12'000) << 0 << 0 << 0.01;
        QTest::addRow("jitter of 1 ms") << 120.0 << 96 << -1 << qint64(0) << 1'000 << 0 << 0.1;
        // The pattern of 17.3 and 18.7 ms a 140 BPM clock shows through
        // 1.3 ms JACK cycles is no late pulse to leave out.
        QTest::addRow("JACK cycles of 1.3 ms at 140") << 140.0 << 96 << -1 << qint64(0) << 0 << 1'333 << 0.1;
        QTest::addRow("JACK cycles of 1.3 ms at 174") << 174.0 << 96 << -1 << qint64(0) << 0 << 1'333 << 0.1;
        QTest::addRow("JACK cycles of 5.3 ms at 127.3") << 127.3 << 96 << -1 << qint64(0) << 0 << 5'333 << 0.1;
    }

    // After two beats the tempo is the sender's; from then on, pulse after
    // pulse, one pulse out of time or a jittery sender moves it no further
    // than the tolerance.
    void clockTempo()
    {
        QFETCH(double, bpm);
        QFETCH(int, pulses);
        QFETCH(int, odd);
        QFETCH(qint64, oddUs);
        QFETCH(int, jitterUs);
        QFETCH(int, cycleUs);
        QFETCH(double, tolerance);
        std::vector<std::int64_t> times = Pulses(bpm, 5'000'000, pulses);
        if (odd >= 0)
            times[std::size_t(odd)] += oddUs;
        unsigned seed = 12345;
        for (std::int64_t &t : times) {
            seed = seed * 1103515245u + 12345u;
            if (jitterUs > 0)
                t += std::int64_t((seed >> 8) % unsigned(2 * jitterUs + 1)) - jitterUs;
            if (cycleUs > 0)
                t = (t + cycleUs - 1) / cycleUs * cycleUs;
        }
        MidiClockTempo tempo;
        QCOMPARE(tempo.Bpm(), 0.0);
        double worst = 0;
        for (int i = 0; i < pulses; ++i) {
            tempo.Pulse(times[std::size_t(i)]);
            if (i >= std::min(pulses - 1, 48))
                worst = std::max(worst, std::abs(tempo.Bpm() - bpm));
        }
        QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("off by up to %1 BPM").arg(worst)));
        QCOMPARE(tempo.Beat(), double(pulses - 1) / 24);
    }

    // A new tempo is followed within two beats; a pause starts afresh;
    // Start counts beats from 0 again.
    void clockTempoFollows()
    {
        MidiClockTempo tempo;
        std::vector<std::int64_t> times = Pulses(120, 0, 96);
        for (std::int64_t t : Pulses(140, times.back() + 60'000'000 / (140 * 24), 48))
            times.push_back(t);
        for (std::int64_t t : times)
            tempo.Pulse(t);
        QVERIFY2(std::abs(tempo.Bpm() - 140) < 0.001, qPrintable(QString::number(tempo.Bpm())));

        // The sender stopped for two seconds and starts at 100.
        tempo.Start();
        for (std::int64_t t : Pulses(100, times.back() + 2'000'000, 3))
            tempo.Pulse(t);
        QVERIFY2(std::abs(tempo.Bpm() - 100) < 0.001, qPrintable(QString::number(tempo.Bpm())));
        QCOMPARE(tempo.Beat(), 2.0 / 24);
        QCOMPARE(tempo.Grid().refUs, tempo.LastPulseUs());
        tempo.Reset();
        QCOMPARE(tempo.Bpm(), 0.0);
        QVERIFY(!tempo.Grid().IsValid());
    }

    // Taps set the tempo and the beat: the first tap is a bar's first beat.
    void liveTempo()
    {
        LiveTempo tempo;
        QCOMPARE(tempo.Bpm(), 120.0);
        QVERIFY(!tempo.Tap(10'000'000));
        QCOMPARE(tempo.Bpm(), 120.0);
        QVERIFY(tempo.Tap(10'400'000));
        QVERIFY(!tempo.Tap(10'800'000));
        QCOMPARE(tempo.Bpm(), 150.0);
        // Beat 2 at the last tap; the bar of 4 starts at beat 4.
        QCOMPARE(QuantizedStartUs(Quantize::Bar, 10'900'000, tempo.Grid(), {}, 4), qint64(11'600'000));
        QCOMPARE(QuantizedStartUs(Quantize::Beat, 10'900'000, tempo.Grid(), {}, 4), qint64(11'200'000));

        // A tempo typed halfway through a beat: the beats go on from there.
        tempo.SetBpm(75, 11'000'000);   // beat 2.5
        QCOMPARE(QuantizedStartUs(Quantize::Beat, 11'000'000, tempo.Grid(), {}, 4), qint64(11'400'000));
        tempo.SetBpm(5, 0);
        QCOMPARE(tempo.Bpm(), kMinLiveBpm);
        tempo.Align(20'000'000, 0);
        QCOMPARE(BeatAt(tempo.Grid(), 20'000'000), 0.0);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("velocity");
        using K = MidiMessage::Kind;
        QTest::addRow("note on") << QByteArray("\x90\x3c\x64", 3) << int(K::NoteOn) << 0 << 60 << 100;
        QTest::addRow("note on, channel 16") << QByteArray("\x9f\x24\x01", 3) << int(K::NoteOn) << 15 << 36 << 1;
        QTest::addRow("note on of velocity 0 is off") << QByteArray("\x93\x3c\x00", 3) << int(K::NoteOff) << 3 << 60 << 0;
        QTest::addRow("note off") << QByteArray("\x80\x3c\x40", 3) << int(K::NoteOff) << 0 << 60 << 0;
        QTest::addRow("clock") << QByteArray("\xf8") << int(K::Clock) << 0 << 0 << 0;
        QTest::addRow("start") << QByteArray("\xfa") << int(K::Start) << 0 << 0 << 0;
        QTest::addRow("continue") << QByteArray("\xfb") << int(K::Continue) << 0 << 0 << 0;
        QTest::addRow("stop") << QByteArray("\xfc") << int(K::Stop) << 0 << 0 << 0;
        QTest::addRow("a controller") << QByteArray("\xb0\x07\x7f", 3) << int(K::Other) << 0 << 0 << 0;
        QTest::addRow("a note cut short") << QByteArray("\x90\x3c", 2) << int(K::Other) << 0 << 0 << 0;
        QTest::addRow("a status byte for data") << QByteArray("\x90\xbc\x10", 3) << int(K::Other) << 0 << 0 << 0;
        QTest::addRow("nothing") << QByteArray() << int(K::Other) << 0 << 0 << 0;
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(int, channel);
        QFETCH(int, note);
        QFETCH(int, velocity);
        const MidiMessage m = DecodeMidi(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
        QCOMPARE(int(m.kind), kind);
        if (m.kind == MidiMessage::Kind::NoteOn || m.kind == MidiMessage::Kind::NoteOff) {
            QCOMPARE(m.channel, channel);
            QCOMPARE(m.note, note);
            QCOMPARE(m.velocity, velocity);
        }
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("pad");
        QTest::addColumn<QString>("label");
        QTest::addRow("1") << int(Qt::Key_1) << 0 << 0 << "1";
        QTest::addRow("8") << int(Qt::Key_8) << 0 << 7 << "8";
        QTest::addRow("9 fires none") << int(Qt::Key_9) << 0 << -1 << "";
        QTest::addRow("0 fires none") << int(Qt::Key_0) << 0 << -1 << "";
        QTest::addRow("A") << int(Qt::Key_A) << 0 << 8 << "A";
        QTest::addRow("G") << int(Qt::Key_G) << 0 << 12 << "G";
        QTest::addRow("K") << int(Qt::Key_K) << 0 << 15 << "K";
        QTest::addRow("L fires none") << int(Qt::Key_L) << 0 << -1 << "";
        QTest::addRow("T (tap) fires none") << int(Qt::Key_T) << 0 << -1 << "";
        QTest::addRow("Esc fires none") << int(Qt::Key_Escape) << 0 << -1 << "";
        QTest::addRow("Shift+S") << int(Qt::Key_S) << int(Qt::ShiftModifier) << 9 << "S";
        QTest::addRow("keypad 3") << int(Qt::Key_3) << int(Qt::KeypadModifier) << 2 << "3";
        QTest::addRow("Ctrl+S is a shortcut") << int(Qt::Key_S) << int(Qt::ControlModifier) << -1 << "";
        QTest::addRow("Alt+1 is a shortcut") << int(Qt::Key_1) << int(Qt::AltModifier) << -1 << "";
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, pad);
        QFETCH(QString, label);
        QCOMPARE(PadForKey(key, Qt::KeyboardModifiers(modifiers)), pad);
        if (pad >= 0)
            QCOMPARE(KeyOfPad(pad), label);
    }

    // Pads keep their rows by identity: moved rows stay, and go to disk at
    // their places; taken-out rows are passed over; the part reads back.
    void padsKeepTheirRows()
    {
        QListWidget list;
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (int i = 0; i < 6; ++i)
            list.addItem(QStringLiteral("Row %1").arg(i));
        QListWidgetItem *row1 = list.item(1);
        QListWidgetItem *row3 = list.item(3);
        QListWidgetItem *row5 = list.item(5);
        row1->setSelected(true);
        row3->setSelected(true);

        PadBank pads;
        QVERIFY(pads.IsEmpty());
        Cue cue;
        cue.rows = PadBank::SelectedRows(list);
        QCOMPARE(cue.rows, (std::vector<const QListWidgetItem *>{row1, row3}));
        cue.mode = CueMode::Loop;
        pads.SetPad(0, cue);
        QCOMPARE(pads.LearnNote(0, MidiNote{9, 36}), -1);
        pads.SetPad(15, Cue{{row5}, CueMode::WhileHeld, {}});
        QVERIFY(!pads.IsEmpty());

        const QByteArray expected =
            R"({"pads":[{"mode":"loop","note":{"channel":10,"note":36},"pad":1,"rows":[1,3]},)"
            R"({"mode":"held","pad":16,"rows":[5]}]})";
        QCOMPARE(QJsonDocument(PadsPart(pads, list)).toJson(QJsonDocument::Compact), expected);

        // Row 3 moves to the top: still the pad's, played in the list's order.
        list.insertItem(0, list.takeItem(3));
        QCOMPARE(pads.PlayableRows(0, list), (std::vector<const QListWidgetItem *>{row3, row1}));
        QCOMPARE(PadsPart(pads, list).value("pads").toArray().at(0).toObject().value("rows").toArray(),
                 (QJsonArray{0, 2}));

        // Back from disk into a fresh bank: the same cues.
        PadBank again;
        QCOMPARE(PutPadsPart(PadsPart(pads, list), list, again), QString());
        for (int pad = 0; pad < kPadCount; ++pad) {
            const Cue &want = pads.Pad(pad);
            QCOMPARE(again.Pad(pad).mode, want.mode);
            QCOMPARE(again.Pad(pad).note, want.note);
            QCOMPARE(again.PlayableRows(pad, list), pads.PlayableRows(pad, list));
        }

        // A row taken out of the list is passed over (undo brings it back).
        QListWidgetItem *taken = list.takeItem(list.row(row1));
        QCOMPARE(pads.PlayableRows(0, list), (std::vector<const QListWidgetItem *>{row3}));
        list.insertItem(4, taken);
        QCOMPARE(pads.PlayableRows(0, list).size(), std::size_t(2));
        // Destroyed for good: out of every cue.
        pads.ForgetRow(row1);
        QCOMPARE(pads.Pad(0).rows, (std::vector<const QListWidgetItem *>{row3}));

        // An empty part: every pad as new.
        QCOMPARE(PutPadsPart(QJsonObject(), list, again), QString());
        QVERIFY(again.IsEmpty());
    }

    // A note fires one pad: learning it for another takes it from the first.
    void learnedNoteMoves()
    {
        PadBank pads;
        QCOMPARE(pads.LearnNote(2, MidiNote{0, 40}), -1);
        QCOMPARE(pads.PadForNote(MidiNote{0, 40}), 2);
        QCOMPARE(pads.PadForNote(MidiNote{1, 40}), -1);
        QCOMPARE(pads.LearnNote(7, MidiNote{0, 40}), 2);
        QCOMPARE(pads.PadForNote(MidiNote{0, 40}), 7);
        QVERIFY(!pads.Pad(2).note.IsSet());
        QCOMPARE(pads.LearnNote(7, MidiNote{0, 40}), -1);
    }

    // Beside the list file, with the other parts: show.ll.json has the
    // pads, and a list whose pads are all as new keeps none.
    void padsBesideTheList()
    {
        QTemporaryDir dir;
        const QString listPath = dir.filePath("show.ll");
        QListWidget list;
        for (int i = 0; i < 3; ++i)
            list.addItem(QStringLiteral("Row %1").arg(i));
        PadBank pads;
        ListSidecar sidecar;
        int shown = 0;
        PadsKept kept(pads, list);
        connect(&kept, &PadsKept::WasPut, this, [&] { ++shown; });
        sidecar.Add(kept);
        QVERIFY(sidecar.IsEmpty());
        pads.SetPad(2, Cue{{list.item(1), list.item(2)}, CueMode::WhileHeld, MidiNote{0, 40}});
        QVERIFY(!sidecar.IsEmpty());
        QString message;
        QVERIFY2(sidecar.Save(listPath, &message), qPrintable(message));
        QJsonObject beside;
        QString error;
        QVERIFY2(ListSidecar::ReadObject(ListSidecar::FilePath(listPath), &beside, &error), qPrintable(error));
        QCOMPARE(beside.value("pads").toObject(), PadsPart(pads, list));

        pads.Clear();
        QCOMPARE(sidecar.Load(listPath), QStringList());
        QCOMPARE(shown, 1);
        QCOMPARE(pads.Pad(2).rows, (std::vector<const QListWidgetItem *>{list.item(1), list.item(2)}));
        QCOMPARE(pads.Pad(2).mode, CueMode::WhileHeld);
        QCOMPARE(pads.PadForNote(MidiNote{0, 40}), 2);

        pads.Clear();
        QVERIFY2(sidecar.Save(listPath, &message), qPrintable(message));
        QVERIFY(!QFile::exists(ListSidecar::FilePath(listPath)));
    }

    void badPart_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::addRow("no pads") << QByteArray(R"({"pads": 3})") << "it holds no pads";
        QTest::addRow("pad 17") << QByteArray(R"({"pads": [{"pad": 17}]})") << "a pad has no number from 1 to 16";
        QTest::addRow("pad 1.5") << QByteArray(R"({"pads": [{"pad": 1.5}]})") << "a pad has no number from 1 to 16";
        QTest::addRow("a pad twice") << QByteArray(R"({"pads": [{"pad": 2}, {"pad": 2}]})") << "pad 2 is there twice";
        QTest::addRow("a row past the list")
            << QByteArray(R"({"pads": [{"pad": 1, "rows": [0]}, {"pad": 3, "rows": [2, 4]}]})")
            << "pad 3 names a row the list does not have (it has 4)";
        QTest::addRow("rows out of order") << QByteArray(R"({"pads": [{"pad": 4, "rows": [2, 1]}]})")
                                           << "pad 4 has its rows out of order";
        QTest::addRow("rows not a list") << QByteArray(R"({"pads": [{"pad": 4, "rows": 2}]})") << "pad 4 has no rows";
        QTest::addRow("a mode unknown") << QByteArray(R"({"pads": [{"pad": 5, "mode": "sometimes"}]})")
                                        << "pad 5 plays in no mode this version knows";
        QTest::addRow("channel 17") << QByteArray(R"({"pads": [{"pad": 6, "note": {"channel": 17, "note": 3}}]})")
                                    << "pad 6 has no MIDI note (channel 1 to 16, note 0 to 127)";
        QTest::addRow("one note, two pads")
            << QByteArray(R"({"pads": [{"pad": 1, "note": {"channel": 1, "note": 3}},)"
                          R"({"pad": 2, "note": {"channel": 1, "note": 3}}]})")
            << "pad 2 has the note of another pad";
    }

    // A part this version cannot take leaves every pad as new and says why.
    void badPart()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QListWidget list;
        for (int i = 0; i < 4; ++i)
            list.addItem(QStringLiteral("Row %1").arg(i));
        PadBank pads;
        pads.SetPad(9, Cue{{list.item(0)}, CueMode::Loop, {}});
        QCOMPARE(PutPadsPart(QJsonDocument::fromJson(json).object(), list, pads), error);
        QVERIFY(pads.IsEmpty());
    }
};

QTEST_MAIN(LiveTest)
#include "tst_live.moc"
