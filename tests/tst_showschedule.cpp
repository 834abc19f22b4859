// When a show's steps are due, without a window: the times fed in stand for
// the moments the timer actually fired.

#include "projector/ShowSchedule.h"

#include <QTest>

class ShowScheduleTest : public QObject
{
    Q_OBJECT

private slots:
    void delays_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QList<qint64>>("firedAtUs");   // from the start, microseconds
        QTest::addColumn<QList<int>>("delays");         // ms armed after each step
        QTest::newRow("on time") << 2 << QList<qint64>{2000, 4000, 6000} << QList<int>{2, 2, 2};
        // A wake-up a little late is not passed on to the next step.
        QTest::newRow("late wake-ups do not add up")
            << 10 << QList<qint64>{10300, 20300, 30900} << QList<int>{10, 10, 10};
        QTest::newRow("a late step, the next at its own time")
            << 10 << QList<qint64>{10000, 27000, 30000} << QList<int>{10, 3, 10};
        // Five milliseconds behind at 2 ms: the steps missed run at once.
        QTest::newRow("catch-up") << 2 << QList<qint64>{2000, 9000, 9050, 9100, 10000}
                                  << QList<int>{2, 0, 0, 1, 2};
        // Never before its time: 32.999 ms to wait is armed as 33, 33.001 as 34.
        QTest::newRow("rounded up") << 33 << QList<qint64>{33001, 65999} << QList<int>{33, 34};
        // A stall beyond the limit (a suspended machine) is not made up in a
        // burst: the schedule goes on from the late step.
        QTest::newRow("long stall starts afresh")
            << 2 << QList<qint64>{2000, 502000, 504000} << QList<int>{2, 2, 2};
        QTest::newRow("interval 0") << 0 << QList<qint64>{0, 500, 7000} << QList<int>{0, 0, 0};
    }
    void delays()
    {
        QFETCH(int, interval);
        QFETCH(QList<qint64>, firedAtUs);
        QFETCH(QList<int>, delays);
        const std::int64_t start = 123456789000;   // any steady-clock reading
        ShowSchedule schedule;
        schedule.Start(start, interval);
        QCOMPARE(schedule.FirstDelay(), interval);
        QList<int> armed;
        for (qint64 us : firedAtUs)
            armed << schedule.NextDelay(start + us * 1000);
        QCOMPARE(armed, delays);
        QCOMPARE(schedule.IntervalMs(), interval);
        QCOMPARE(schedule.Steps(), std::int64_t(firedAtUs.size()));
    }

    // Started again, a show counts from its new start.
    void restart()
    {
        ShowSchedule schedule;
        schedule.Start(0, 5);
        schedule.NextDelay(5'000'000);
        schedule.Start(1'000'000'000, 20);
        QCOMPARE(schedule.Steps(), std::int64_t(0));
        QCOMPARE(schedule.NextDelay(1'020'000'000), 20);
    }
};

QTEST_APPLESS_MAIN(ShowScheduleTest)
#include "tst_showschedule.moc"
