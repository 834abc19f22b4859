// When a show's steps are due, and how a show keeps to them on its clock,
// without a window: the clock is simulated, so the tests never wait.

#include "ManualClock.h"
#include "show/ShowPlan.h"
#include "show/ShowStepper.h"
#include "show/StepSchedule.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace lumiplex_test;

using Beats = std::vector<std::int64_t>;
Q_DECLARE_METATYPE(Beats)

class StepScheduleTest : public QObject
{
    Q_OBJECT

private slots:
    void fps_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<int>("fps");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("due");
        QTest::addRow("30 FPS, step 1") << qint64(0) << 30 << qint64(1) << qint64(33'334);
        QTest::addRow("30 FPS, step 3 exactly 100 ms") << qint64(0) << 30 << qint64(3) << qint64(100'000);
        // Three minutes: no rounding adds up, the 5400th step is at 180 s sharp.
        QTest::addRow("30 FPS, step 5400") << qint64(0) << 30 << qint64(5400) << qint64(180'000'000);
        QTest::addRow("60 FPS from 12.5 s, step 1") << qint64(12'500'000) << 60 << qint64(1) << qint64(12'516'667);
        QTest::addRow("60 FPS from 12.5 s, step 10800")
            << qint64(12'500'000) << 60 << qint64(10800) << qint64(192'500'000);
        QTest::addRow("7 FPS, step 1") << qint64(0) << 7 << qint64(1) << qint64(142'858);
        QTest::addRow("1000 FPS, step 1") << qint64(0) << 1000 << qint64(1) << qint64(1'000);
        // A week at 999 FPS: still to the microsecond, no overflow.
        QTest::addRow("999 FPS, a week") << qint64(0) << 999 << qint64(604'195'200) << qint64(604'800'000'000);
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
        const StepSchedule schedule = StepSchedule::Fps(start, fps);
        QVERIFY(schedule.Paced());
        QCOMPARE(schedule.DueUs(n), due);
        QCOMPARE(schedule.StepCount(), qint64(-1));
        QCOMPARE(schedule.PeakStepsPerSecond(), fps);
        if (n > 0) {
            QCOMPARE(schedule.StepsDueBy(due), n);
            QCOMPARE(schedule.StepsDueBy(due - 1), n - 1);
        }
    }

    // Above 1000 FPS nothing is paced: the link hears "more than 1000".
    void unpaced()
    {
        const StepSchedule schedule = StepSchedule::Fps(500, 1500);
        QVERIFY(!schedule.Paced());
        QCOMPARE(schedule.DueUs(7), qint64(500));
        QCOMPARE(schedule.PeakStepsPerSecond(), 0);
    }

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
        QTest::addRow("from between beats") << beats << qint64(1'200'000) << qint64(1'600'000) << qint64(1)
                                            << qint64(2);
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
        const StepSchedule schedule = StepSchedule::Beats(start, beats);
        QCOMPARE(schedule.StepsDueBy(at), dueBy);
        QCOMPARE(schedule.StepCount(), count);
        QCOMPARE(schedule.DueUs(count + 1), qint64(-1));
        for (qint64 n = 1; n <= count; ++n)
            QCOMPARE(schedule.StepsDueBy(schedule.DueUs(n)), n);
    }

    // Steps divide each interval between two marks evenly, so they follow a
    // tempo that changes; half a step a beat takes every other mark, counted
    // from the song's first.
    void beatDivision_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("beats");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<Beats>("due");
        // The marks: 100 BPM, then 150 BPM.
        QTest::addRow("1 a beat") << 1 << 1 << qint64(0) << Beats{0, 600'000, 1'200'000, 1'600'000, 2'000'000};
        QTest::addRow("2 a beat")
            << 2 << 1 << qint64(0)
            << Beats{0, 300'000, 600'000, 900'000, 1'200'000, 1'400'000, 1'600'000, 1'800'000, 2'000'000};
        QTest::addRow("3 a beat, from 1.3 s")
            << 3 << 1 << qint64(1'300'000) << Beats{1'333'333, 1'466'666, 1'600'000, 1'733'333, 1'866'666, 2'000'000};
        QTest::addRow("1 every 2 beats") << 1 << 2 << qint64(0) << Beats{0, 1'200'000, 2'000'000};
        QTest::addRow("1 every 2 beats, from 0.1 s") << 1 << 2 << qint64(100'000) << Beats{1'200'000, 2'000'000};
    }
    void beatDivision()
    {
        QFETCH(int, steps);
        QFETCH(int, beats);
        QFETCH(qint64, start);
        QFETCH(Beats, due);
        const StepSchedule schedule =
            StepSchedule::Beats(start, {0, 600'000, 1'200'000, 1'600'000, 2'000'000}, BeatDivision{steps, beats});
        Beats got;
        for (qint64 n = 1; n <= schedule.StepCount(); ++n)
            got.push_back(schedule.DueUs(n));
        QCOMPARE(got, due);
    }

    // What the link must carry for a show on beats: its quickest stretch of
    // four beats, not two marks tapped close together.
    void peakRateOfBeats_data()
    {
        QTest::addColumn<Beats>("beats");
        QTest::addColumn<int>("rate");
        QTest::addRow("120 BPM") << Beats{0, 500'000, 1'000'000, 1'500'000, 2'000'000, 2'500'000} << 2;
        QTest::addRow("speeds up to 240 BPM")
            << Beats{0, 500'000, 1'000'000, 1'250'000, 1'500'000, 1'750'000, 2'000'000} << 4;
        QTest::addRow("one close pair counts little")
            << Beats{0, 500'000, 520'000, 1'000'000, 1'500'000, 2'000'000} << 3;
        QTest::addRow("two marks") << Beats{0, 100'000} << 10;
        QTest::addRow("one mark") << Beats{300'000} << 1;
    }
    void peakRateOfBeats()
    {
        QFETCH(Beats, beats);
        QFETCH(int, rate);
        QCOMPARE(StepSchedule::Beats(0, beats).PeakStepsPerSecond(), rate);
    }

    // On a punctual clock the show plays the rate typed over a long show,
    // not 1000 divided by a whole number of milliseconds (60 FPS would play
    // at 62.5), and never a step before its time.
    void rateOverALongShow_data()
    {
        QTest::addColumn<int>("fps");
        for (int fps : {1, 7, 29, 30, 45, 60, 61, 144, 333, 999, 1000})
            QTest::addRow("%d fps", fps) << fps;
    }
    void rateOverALongShow()
    {
        QFETCH(int, fps);
        ManualClock clock(5'000'000'000);
        ShowStepper stepper;
        connect(&clock, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
        const StepSchedule schedule = StepSchedule::Fps(clock.NowUs(), fps);
        qint64 steps = 0;
        qint64 passed = 0;
        bool early = false;
        connect(&stepper, &ShowStepper::Step, this, [&](qint64 n, qint64 p) {
            ++steps;
            passed += p;
            early = early || clock.NowUs() < schedule.DueUs(n);
        });
        stepper.Start(clock, schedule);
        clock.Run(180'000'000);   // a three-minute song
        QCOMPARE(steps, qint64(fps) * 180);
        QCOMPARE(passed, qint64(0));
        QVERIFY(!early);
    }

    // A show held up (139 ms at 30 FPS) goes on with the step due now: the
    // four steps missed are passed by, not sent in a burst, and the show is
    // back on its schedule at once, not late for the rest of it.
    void stallIsPassedBy()
    {
        ManualClock clock;
        ShowStepper stepper;
        connect(&clock, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
        QList<QPair<qint64, qint64>> steps;   // step, passed before it
        connect(&stepper, &ShowStepper::Step, this, [&](qint64 n, qint64 p) { steps.append({n, p}); });
        const StepSchedule schedule = StepSchedule::Fps(0, 30);
        stepper.Start(clock, schedule);
        clock.Run(100'000);                   // steps 1, 2, 3
        QCOMPARE(steps.size(), 3);
        clock.Stall(139'000);                 // nobody woken until 239 ms
        QCOMPARE(steps.size(), 4);
        QCOMPARE(steps.last(), (QPair<qint64, qint64>(7, 3)));   // due at 233.3 ms; 4 to 6 passed by
        QCOMPARE(clock.WakeUs(), schedule.DueUs(8));              // the next one on its own time
        clock.Run(1'000'000 - 239'000);
        QCOMPARE(steps.last().first, qint64(30));
        QCOMPARE(steps.size(), 30 - 3);
    }

    // Unpaced, every wake-up is the next step, none passed by; the first
    // waits for the event loop too.
    void unpacedStepsOneByOne()
    {
        ManualClock clock;
        ShowStepper stepper;
        connect(&clock, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
        QSignalSpy stepped(&stepper, &ShowStepper::Step);
        stepper.Start(clock, StepSchedule::Fps(0, 5000));
        QCOMPARE(stepped.count(), 0);
        QVERIFY(clock.Armed());
        clock.Stall(0);
        clock.Stall(0);
        clock.Stall(0);
        QCOMPARE(stepped.count(), 3);
        QCOMPARE(stepped.last().at(0).toLongLong(), qint64(3));
        QCOMPARE(stepped.last().at(1).toLongLong(), qint64(0));
    }

    // One pass laid out in time: each row from its first step to the next
    // row's, its hold steps long.
    void plan()
    {
        const ShowPlan plan({1, 3, 2}, StepSchedule::Fps(0, 10));
        QCOMPARE(plan.Rows(), 3);
        QCOMPARE(plan.Steps(), qint64(6));
        QCOMPARE(plan.FirstStep(2), qint64(5));
        QCOMPARE(plan.StartUs(0), qint64(100'000));
        QCOMPARE(plan.EndUs(0), qint64(200'000));
        QCOMPARE(plan.StartUs(1), qint64(200'000));
        QCOMPARE(plan.EndUs(1), qint64(500'000));
        QCOMPARE(plan.EndUs(2), qint64(700'000));   // the step that ends a single pass
        QCOMPARE(plan.RowAt(99'999), -1);
        QCOMPARE(plan.RowAt(100'000), 0);
        QCOMPARE(plan.RowAt(499'999), 1);
        QCOMPARE(plan.RowAt(500'000), 2);
        QCOMPARE(plan.RowAt(700'000), -1);
        // On beats, rows past the last mark never come.
        const ShowPlan beats({2, 2}, StepSchedule::Beats(0, {0, 500'000, 1'000'000}));
        QCOMPARE(beats.StartUs(1), qint64(1'000'000));
        QCOMPARE(beats.EndUs(1), qint64(-1));
        QCOMPARE(beats.RowAt(600'000), 0);
    }

    // Past the last beat nothing is armed: the song's end ends the show.
    void pastTheLastBeat()
    {
        ManualClock clock;
        ShowStepper stepper;
        connect(&clock, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
        QSignalSpy stepped(&stepper, &ShowStepper::Step);
        stepper.Start(clock, StepSchedule::Beats(0, {0, 400'000}));
        QCOMPARE(stepped.count(), 1);   // a start on a beat plays it at once
        clock.Run(1'000'000);
        QCOMPARE(stepped.count(), 2);
        QVERIFY(!clock.Armed());
        stepper.Stop();
        QVERIFY(!stepper.IsRunning());
    }
};

QTEST_MAIN(StepScheduleTest)
#include "tst_stepschedule.moc"
