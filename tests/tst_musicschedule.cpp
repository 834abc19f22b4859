// When the steps of a show to music are due, and how beat marks are edited
// and tapped.
#include "sound/BeatMarks.h"
#include "sound/MusicSchedule.h"

#include <QTest>

using Beats = std::vector<std::int64_t>;
// QTest keeps each table cell by its meta type, so the vector is declared to Qt to serve as a
// column and to be read back with QFETCH.
Q_DECLARE_METATYPE(Beats)

class TestMusicSchedule : public QObject
{
    Q_OBJECT

private slots:
    // Values are streamed in the order of the columns, and their types must match exactly; hence
    // qint64(0) where a plain 0 would be an int.
    void fps_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<int>("fps");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("due");
        // 1,000,000 / 30 is 33,333.3 µs, rounded up to 33,334.
        QTest::addRow("30 FPS, step 1") << qint64(0) << 30 << qint64(1) << qint64(33'334);
        // Three steps of the rounded 33,334 would add up to 100,002; only a time worked out from
        // the step number gives 100,000.
        QTest::addRow("30 FPS, step 3 exactly 100 ms") << qint64(0) << 30 << qint64(3) << qint64(100'000);
        // Three minutes: no rounding adds up, the 5400th step is at 180 s sharp.
        QTest::addRow("30 FPS, step 5400") << qint64(0) << 30 << qint64(5400) << qint64(180'000'000);
        // The rounding applies to the time since the start: 1,000,000 / 60 becomes 16,667, added
        // to 12,500,000.
        QTest::addRow("60 FPS from 12.5 s, step 1") << qint64(12'500'000) << 60 << qint64(1) << qint64(12'516'667);
        QTest::addRow("60 FPS from 12.5 s, step 10800")
            << qint64(12'500'000) << 60 << qint64(10800) << qint64(192'500'000);
        QTest::addRow("7 FPS, step 1") << qint64(0) << 7 << qint64(1) << qint64(142'858);
        QTest::addRow("1000 FPS, step 1") << qint64(0) << 1000 << qint64(1) << qint64(1'000);
        QTest::addRow("3000 FPS, step 1") << qint64(0) << 3000 << qint64(1) << qint64(334);
        // Steps count from 1, so number 0 has no time and gives -1.
        QTest::addRow("step 0 is none") << qint64(0) << 30 << qint64(0) << qint64(-1);
    }

    // Each step's time from its number alone, rounded up (never early); the
    // steps due by that time are exactly n, and one microsecond before n - 1.
    void fps()
    {
        QFETCH(qint64, start);
        QFETCH(int, fps);
        QFETCH(qint64, n);
        QFETCH(qint64, due);
        MusicSchedule schedule;
        schedule.StartFps(start, fps);
        QCOMPARE(schedule.DueUs(n), due);
        // A fixed rate has no last step, which -1 stands for; beat marks give a real count, 0
        // included.
        QCOMPARE(schedule.StepCount(), qint64(-1));
        // Step 0 has no due time to turn back into a count.
        if (n > 0) {
            QCOMPARE(schedule.StepsDueBy(due), n);
            // At 30 FPS, 33,333 µs must still give 0 steps and 33,334 must give 1, so a rounding
            // slip on either side shows.
            QCOMPARE(schedule.StepsDueBy(due - 1), n - 1);
        }
    }

    // dueBy is the number of steps due at the time `at`; count is how many marks lie at or after
    // the start.
    void beats_data()
    {
        QTest::addColumn<Beats>("beats");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<qint64>("dueBy");
        QTest::addColumn<qint64>("count");
        const Beats beats{500'000, 1'000'000, 1'500'000, 2'000'000};
        QTest::addRow("before the first beat") << beats << qint64(0) << qint64(499'999) << qint64(0) << qint64(4);
        QTest::addRow("on the first beat") << beats << qint64(0) << qint64(500'000) << qint64(1) << qint64(4);
        QTest::addRow("after the last") << beats << qint64(0) << qint64(9'000'000) << qint64(4) << qint64(4);
        // Starting on a beat plays that beat first.
        QTest::addRow("from the third beat") << beats << qint64(1'500'000) << qint64(1'500'000) << qint64(1)
                                             << qint64(2);
        // From 1.2 s the marks at 1.5 s and 2 s remain, and by 1.6 s only the first of them is
        // due.
        QTest::addRow("from between beats") << beats << qint64(1'200'000) << qint64(1'600'000) << qint64(1)
                                            << qint64(2);
        // In time order the marks are 0.5, 1 and 2 s, so two are due by 1 s although the list
        // opens with the latest.
        QTest::addRow("marks out of order") << Beats{2'000'000, 500'000, 1'000'000} << qint64(0)
                                            << qint64(1'000'000) << qint64(2) << qint64(3);
        QTest::addRow("no marks") << Beats{} << qint64(0) << qint64(1'000'000) << qint64(0) << qint64(0);
    }

    void beats()
    {
        QFETCH(Beats, beats);
        QFETCH(qint64, start);
        QFETCH(qint64, at);
        QFETCH(qint64, dueBy);
        QFETCH(qint64, count);
        MusicSchedule schedule;
        schedule.StartBeats(start, beats);
        QCOMPARE(schedule.StepsDueBy(at), dueBy);
        QCOMPARE(schedule.StepCount(), count);
        // The number after the last step has no time; with no marks at all this asks for step 1.
        QCOMPARE(schedule.DueUs(count + 1), qint64(-1));
        // Holds because no row has two equal marks; equal times would make two steps due at once.
        for (qint64 n = 1; n <= count; ++n)
            QCOMPARE(schedule.StepsDueBy(schedule.DueUs(n)), n);
    }

    // The offset sends frames earlier: the show clock runs ahead of the song.
    void offset()
    {
        MusicSchedule schedule;
        // At 10 FPS the first step is due at 100,000 µs. The clock reads 50,000 + 50,000 = 100,000
        // in the first check, and 150,000 - 60,000 = 90,000 in the second, just short of it.
        schedule.StartFps(0, 10);
        QCOMPARE(schedule.StepsDueBy(ShowClockUs(50'000, 50'000)), qint64(1));
        QCOMPARE(schedule.StepsDueBy(ShowClockUs(150'000, -60'000)), qint64(0));
    }

    void addMark_data()
    {
        QTest::addColumn<Beats>("before");
        QTest::addColumn<qint64>("tap");
        QTest::addColumn<Beats>("after");
        QTest::addColumn<int>("index");
        QTest::addRow("into an empty list") << Beats{} << qint64(700) << Beats{700} << 0;
        // The tap is 500,000 µs from both neighbours, far enough to be a mark of its own.
        QTest::addRow("between two far marks") << Beats{0, 1'000'000} << qint64(500'000)
                                               << Beats{0, 500'000, 1'000'000} << 1;
        QTest::addRow("corrects a near mark") << Beats{0, 500'000, 1'000'000} << qint64(530'000)
                                              << Beats{0, 530'000, 1'000'000} << 1;
        // 60,000 is 40,000 from the second mark and 60,000 from the first, so the second one moves
        // and the list keeps its length.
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
        // The list is edited in place, so `before` holds the result once the call is made; the
        // index tells where the tapped mark ended up.
        QCOMPARE(AddBeatMark(before, tap), index);
        QCOMPARE(before, after);
    }

    void moveMark()
    {
        Beats beats{100, 200, 300};
        // The mark leaves index 0 and lands between 200 and 300; the returned 1 lets a caller keep
        // hold of it.
        QCOMPARE(MoveBeatMark(beats, 0, 250), 1);
        QCOMPARE(beats, (Beats{200, 250, 300}));
        // An index outside the list gives -1.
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
        // Equal marks count one by one: a 100 goes and a second 200 comes, which makes two.
        QTest::addRow("dragged onto another") << Beats{100, 200} << Beats{200, 200} << 2;
        QTest::addRow("a double taken apart") << Beats{200, 200, 300} << Beats{150, 200, 300} << 2;
        // The shared 3 is not part of the change: 1 and 5 go, 2 and 4 come.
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
        // Worked on as a copy, so `before` stays whole for the last comparison.
        Beats beats = before;
        ApplyBeatChange(beats, change, true);
        QCOMPARE(beats, after);
        // Taken back from the edited list, with the same change and only the direction turned.
        ApplyBeatChange(beats, change, false);
        QCOMPARE(beats, before);
    }

    void tapTempo()
    {
        TapTempo tempo;
        QCOMPARE(tempo.Bpm(), 0.0);
        // The gaps are 500,000, 500,000, 520,000 and 480,000 µs. The uneven ones cancel out to
        // 500,000 on average, and 60,000,000 / 500,000 is 120.
        for (std::int64_t t : {0, 500'000, 1'000'000, 1'520'000, 2'000'000})
            tempo.Tap(t);
        QCOMPARE(tempo.Bpm(), 120.0);
        // A pause of more than two seconds starts a new count.
        tempo.Tap(5'000'000);
        // The tap after the pause stands alone, and one tap has no gap to measure.
        QCOMPARE(tempo.Bpm(), 0.0);
        tempo.Tap(5'400'000);
        // Only the new gap of 400,000 µs counts: 60,000,000 / 400,000 is 150. Any older gap left
        // in would pull this down.
        QCOMPARE(tempo.Bpm(), 150.0);
    }
};

QTEST_MAIN(TestMusicSchedule)
#include "tst_musicschedule.moc"
