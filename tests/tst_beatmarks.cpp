// How beat marks are edited and tapped.
#include "sound/BeatMarks.h"

#include <QTest>

using Beats = std::vector<std::int64_t>;
// Edits small lists of beat times and compares the outcome with lists worked out by hand: adding
// and moving marks, taking the difference of two lists and applying it both ways, and the tempo of
// a series of taps. Beats is declared to the meta-type system because the data columns pass whole
// lists through it.
Q_DECLARE_METATYPE(Beats)

class TestBeatMarks : public QObject
{
    Q_OBJECT

private slots:
    void addMark_data()
    {
        QTest::addColumn<Beats>("before");
        QTest::addColumn<qint64>("tap");
        QTest::addColumn<Beats>("after");
        QTest::addColumn<int>("index");
        QTest::addRow("into an empty list") << Beats{} << qint64(700) << Beats{700} << 0;
        QTest::addRow("between two far marks") << Beats{0, 1'000'000} << qint64(500'000)
                                               << Beats{0, 500'000, 1'000'000} << 1;
        QTest::addRow("corrects a near mark") << Beats{0, 500'000, 1'000'000} << qint64(530'000)
                                              << Beats{0, 530'000, 1'000'000} << 1;
        // The tap is 60'000 from the first mark and 40'000 from the second, so the second one
        // moves and the count stays at two.
        QTest::addRow("corrects the nearer of two") << Beats{0, 100'000} << qint64(60'000)
                                                    << Beats{0, 60'000} << 1;
        QTest::addRow("after the last") << Beats{0} << qint64(2'000'000) << Beats{0, 2'000'000} << 1;
    }

    void addMark()
    {
        QFETCH(Beats, before);
        QFETCH(qint64, tap);
        QFETCH(Beats, after);
        QFETCH(int, index);
        // The list is changed in place; the result is the index of the mark added or moved.
        QCOMPARE(AddBeatMark(before, tap), index);
        QCOMPARE(before, after);
    }

    void moveMark()
    {
        Beats beats{100, 200, 300};
        // Moved from 100 to 250, the mark passes 200. The list stays sorted, so its index becomes
        // 1, and the caller has to go on with that one. An index outside the list gives -1.
        QCOMPARE(MoveBeatMark(beats, 0, 250), 1);
        QCOMPARE(beats, (Beats{200, 250, 300}));
        QCOMPARE(MoveBeatMark(beats, 5, 1), -1);
    }

    // An edit of the marks as a step keeps: made and taken back, it gives
    // exactly the marks before and after, doubles (a mark dragged onto
    // another) included.
    void beatChange_data()
    {
        QTest::addColumn<Beats>("before");
        QTest::addColumn<Beats>("after");
        QTest::addColumn<int>("kept");   // marks the change holds
        QTest::addRow("clear") << Beats{1, 2, 3} << Beats{} << 3;
        QTest::addRow("detected into none") << Beats{} << Beats{5, 6} << 2;
        QTest::addRow("a drag") << Beats{100, 200, 300} << Beats{100, 250, 300} << 2;
        QTest::addRow("a delete") << Beats{100, 200, 300} << Beats{100, 300} << 1;
        QTest::addRow("a tap that corrects") << Beats{0, 500'000} << Beats{0, 530'000} << 2;
        // Equal times count one by one: 100 is removed and a second 200 added, which makes 2.
        // Compared as sets, the double would be lost.
        QTest::addRow("dragged onto another") << Beats{100, 200} << Beats{200, 200} << 2;
        QTest::addRow("a double taken apart") << Beats{200, 200, 300} << Beats{150, 200, 300} << 2;
        // Only 3 is common to both, so 1 and 5 are removed, 2 and 4 added.
        QTest::addRow("detected again") << Beats{1, 3, 5} << Beats{2, 3, 4} << 4;
        QTest::addRow("nothing") << Beats{1, 2} << Beats{1, 2} << 0;
    }
    void beatChange()
    {
        QFETCH(Beats, before);
        QFETCH(Beats, after);
        QFETCH(int, kept);
        const BeatChange change = DiffBeatMarks(before, after);
        QCOMPARE(int(change.removed.size() + change.added.size()), kept);
        QCOMPARE(change.IsEmpty(), kept == 0);
        Beats beats = before;
        // True applies the change, false takes it back, starting from the list the first call
        // left.
        ApplyBeatChange(beats, change, true);
        QCOMPARE(beats, after);
        ApplyBeatChange(beats, change, false);
        QCOMPARE(beats, before);
    }

    void tapTempo()
    {
        TapTempo tempo;
        QCOMPARE(tempo.Bpm(), 0.0);
        for (std::int64_t t : {0, 500'000, 1'000'000, 1'520'000, 2'000'000})
            tempo.Tap(t);
        // The gaps are 500, 500, 520 and 480 ms; they average 500, and 60'000 / 500 = 120.
        QCOMPARE(tempo.Bpm(), 120.0);
        // A pause of more than two seconds starts a new count.
        tempo.Tap(5'000'000);
        // One tap alone has no gap to measure, so the tempo is 0 again. The next gap of 400 ms
        // gives 150, with nothing left of the earlier taps.
        QCOMPARE(tempo.Bpm(), 0.0);
        tempo.Tap(5'400'000);
        QCOMPARE(tempo.Bpm(), 150.0);
    }
};

QTEST_MAIN(TestBeatMarks)
#include "tst_beatmarks.moc"
