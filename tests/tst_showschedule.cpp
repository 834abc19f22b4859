// When a show's steps are due, without a window: the times fed in stand for
// the moments the timer actually fired.

#include "show/ShowSchedule.h"

#include <QTest>

#include <cmath>

class ShowScheduleTest : public QObject
{
    Q_OBJECT

private slots:
    void delays_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<QList<qint64>>("firedAtUs");   // from the start, microseconds
        QTest::addColumn<QList<int>>("delays");         // ms armed after each step
        QTest::newRow("on time") << 500 << QList<qint64>{2000, 4000, 6000} << QList<int>{2, 2, 2};
        // A wake-up a little late is not passed on to the next step.
        QTest::newRow("late wake-ups do not add up")
            << 100 << QList<qint64>{10300, 20300, 30900} << QList<int>{10, 10, 10};
        QTest::newRow("a late step, the next at its own time")
            << 100 << QList<qint64>{10000, 27000, 30000} << QList<int>{10, 3, 10};
        // Five milliseconds behind at 2 ms: the steps missed run at once.
        QTest::newRow("catch-up") << 500 << QList<qint64>{2000, 9000, 9050, 9100, 10000}
                                  << QList<int>{2, 0, 0, 1, 2};
        // Steps of a third of a millisecond more than 33: due at 33.333,
        // 66.667, 100 ms; never armed before their time.
        QTest::newRow("30 fps, due to the nanosecond")
            << 30 << QList<qint64>{33334, 66667, 100000} << QList<int>{34, 34, 34};
        // A stall beyond the limit (a suspended machine) is not made up in a
        // burst: the schedule goes on from the late step.
        QTest::newRow("long stall starts afresh")
            << 500 << QList<qint64>{2000, 502000, 504000} << QList<int>{2, 2, 2};
        QTest::newRow("above 1000 fps, unpaced") << 1500 << QList<qint64>{0, 500, 7000} << QList<int>{0, 0, 0};
    }
    void delays()
    {
        QFETCH(int, fps);
        QFETCH(QList<qint64>, firedAtUs);
        QFETCH(QList<int>, delays);
        const std::int64_t start = 123456789000;   // any steady-clock reading
        ShowSchedule schedule;
        schedule.Start(start, fps);
        QList<int> armed;
        for (qint64 us : firedAtUs)
            armed << schedule.NextDelay(start + us * 1000);
        QCOMPARE(armed, delays);
        QCOMPARE(schedule.Fps(), fps);
        QCOMPARE(schedule.Steps(), std::int64_t(firedAtUs.size()));
    }

    // A timer that fires exactly when armed (whole milliseconds, as QTimer
    // arms them) plays the rate typed over a long show, not 1000 divided by
    // a whole number of milliseconds (60 FPS would play at 62.5).
    void rateOverALongShow_data()
    {
        QTest::addColumn<int>("fps");
        for (int fps : {1, 7, 29, 30, 45, 60, 61, 144, 333, 999, 1000})
            QTest::addRow("%d fps", fps) << fps;
    }
    void rateOverALongShow()
    {
        QFETCH(int, fps);
        const std::int64_t start = 5'000'000'000;
        ShowSchedule schedule;
        schedule.Start(start, fps);
        std::int64_t now = start + std::int64_t(schedule.FirstDelay()) * 1'000'000;
        const int steps = fps * 180;   // a three-minute song
        for (int i = 1; i < steps; ++i)
            now += std::int64_t(schedule.NextDelay(now)) * 1'000'000;
        // Step `steps` ran at `now`: the rate is steps over that time.
        const double rate = steps / ((now - start) / 1e9);
        QVERIFY2(std::abs(rate - fps) / fps <= 0.002, qPrintable(QString::number(rate, 'f', 4)));
    }

    // Started again, a show counts from its new start.
    void restart()
    {
        ShowSchedule schedule;
        schedule.Start(0, 200);
        schedule.NextDelay(5'000'000);
        schedule.Start(1'000'000'000, 50);
        QCOMPARE(schedule.Steps(), std::int64_t(0));
        QCOMPARE(schedule.FirstDelay(), 20);
        QCOMPARE(schedule.NextDelay(1'020'000'000), 20);
    }
};

QTEST_APPLESS_MAIN(ShowScheduleTest)
#include "tst_showschedule.moc"
