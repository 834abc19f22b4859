// What waits for the line and how much of it the system may hold: the queue
// of whole messages and the line's budget, on a simulated clock.

#include "projector/LinkQueue.h"

#include <QTest>

class LinkQueueTest : public QObject
{
    Q_OBJECT

    // A frame told apart by its first data byte.
    static LineFrame frame(int n)
    {
        LineFrame f{};
        f[0] = kFrameStart;
        f[1] = static_cast<std::uint8_t>(n);
        f[kLineFrameSize - 1] = kFrameEnd;
        return f;
    }
    // "T" a tick, "F<n>" frame n.
    static QString name(const LinkQueue::Message &m)
    {
        if (m.size == 2 && m.bytes[0] == TickMessage[0] && m.bytes[1] == TickMessage[1])
            return QStringLiteral("T");
        if (m.IsFrame() && m.bytes[0] == kFrameStart && m.bytes[kLineFrameSize - 1] == kFrameEnd)
            return QStringLiteral("F%1").arg(m.bytes[1]);
        return QStringLiteral("?");
    }

private slots:
    // Operations: T push a tick, F<n> push frame n, D discard, > take one
    // (what was taken is written out). Then what is left, in order.
    void queue_data()
    {
        QTest::addColumn<QString>("ops");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("skipped");
        QTest::newRow("the newest frame takes the place of one waiting") << "F1 F2 F3" << "" << "F3" << 2;
        QTest::newRow("in its place, after the tick before it") << "T F1 F2" << "" << "T F2" << 1;
        QTest::newRow("and before the tick after it") << "F1 T F2" << "" << "F2 T" << 1;
        QTest::newRow("one tick waits at most") << "T T F1 T" << "" << "T F1" << 0;
        QTest::newRow("a frame once taken is not replaced") << "F1 > F2" << "F1" << "F2" << 0;
        QTest::newRow("in order") << "T F1 > > F2 T >" << "T F1 F2" << "T" << 0;
        QTest::newRow("discard throws away all that waits, uncounted") << "T F1 D" << "" << "" << 0;
        QTest::newRow("then a dark frame goes first") << "F1 T D F0 T" << "" << "F0 T" << 0;
        QTest::newRow("take from nothing") << "> F1" << "" << "F1" << 0;
    }
    void queue()
    {
        QFETCH(QString, ops);
        QFETCH(QString, taken);
        QFETCH(QString, left);
        QFETCH(int, skipped);
        LinkQueue queue;
        QStringList out;
        for (const QString &op : ops.split(u' ')) {
            if (op == QLatin1String("T"))
                queue.PushTick();
            else if (op.startsWith(u'F'))
                queue.PushFrame(frame(op.mid(1).toInt()));
            else if (op == QLatin1String("D"))
                queue.Discard();
            else if (const LinkQueue::Message m = queue.Take(); m.size > 0)
                out << name(m);
        }
        QCOMPARE(out.join(u' '), taken);
        QStringList rest;
        while (!queue.Empty())
            rest << name(queue.Take());
        QCOMPARE(rest.join(u' '), left);
        QCOMPARE(queue.Skipped(), std::uint64_t(skipped));
        queue.ResetSkipped();
        QCOMPARE(queue.Skipped(), std::uint64_t(0));
    }

    void budget_data()
    {
        QTest::addColumn<unsigned>("baud");
        QTest::addColumn<int>("bytes");
        // A frame, a tick and 10 ms of the line, at least a frame.
        QTest::newRow("300") << 300u << 15 + 2 + 15;
        QTest::newRow("9600") << 9600u << 15 + 2 + 15;
        QTest::newRow("38400") << 38400u << 15 + 2 + 39;
        QTest::newRow("115200") << 115200u << 15 + 2 + 116;
        QTest::newRow("1000000") << 1000000u << 15 + 2 + 1000;
    }
    // Whatever the speed, a show that always has a frame ready keeps the
    // line busy though the writer wakes 8 ms late each time it waits, and
    // the system never holds more than the budget.
    void budget()
    {
        QFETCH(unsigned, baud);
        QFETCH(int, bytes);
        LineBudget budget(baud);
        QCOMPARE(budget.Bytes(), bytes);
        const double nsPerByte = 10e9 / baud;
        std::int64_t now = 0;
        std::int64_t lineFree = 0;   // when the UART has sent all it was given
        std::int64_t idle = 0;       // the line waiting for the writer
        double mostHeld = 0;
        for (int n = 0; now < 1'000'000'000; ++n) {
            const int size = n % 6 == 5 ? 2 : kLineFrameSize;   // a tick now and then
            const std::int64_t wait = budget.WaitNs(size, -1, now);
            if (wait > 0)
                now += wait + 8'000'000;
            budget.HandedOver(size, now);
            if (n > 0)
                idle += std::max<std::int64_t>(now - lineFree, 0);
            lineFree = std::max(lineFree, now) + static_cast<std::int64_t>(size * nsPerByte);
            mostHeld = std::max(mostHeld, (lineFree - now) / nsPerByte);
        }
        QVERIFY2(mostHeld <= bytes + 0.5, qPrintable(QString::number(mostHeld)));
        QCOMPARE(idle, std::int64_t(0));
    }

    void budgetReckoning()
    {
        LineBudget budget(9600);   // 1.0417 ms a byte, 32 bytes
        const double ms = 10.0 / 9.6;
        QCOMPARE(budget.WaitNs(kLineFrameSize, -1, 0), std::int64_t(0));
        budget.HandedOver(kLineFrameSize, 0);
        QCOMPARE(budget.WaitNs(kLineFrameSize, -1, 0), std::int64_t(0));
        budget.HandedOver(kLineFrameSize, 0);
        // Two frames on their way: a tick fits beside them, a third frame
        // waits until 17 bytes of room are left.
        QCOMPARE(budget.WaitNs(2, -1, 0), std::int64_t(0));
        QVERIFY(qAbs(budget.WaitNs(kLineFrameSize, -1, 0) / 1e6 - 13 * ms) < 0.01);
        QVERIFY(qAbs(budget.DrainNs(-1, 10'000'000) / 1e6 - (30 * ms - 10)) < 0.01);
        QCOMPARE(budget.DrainNs(-1, 40'000'000), std::int64_t(0));
        // A driver that holds more than the line should have carried: it counts.
        QVERIFY(qAbs(budget.WaitNs(kLineFrameSize, 100, 40'000'000) / 1e6 - 83 * ms) < 0.01);
        QVERIFY(qAbs(budget.DrainNs(100, 40'000'000) / 1e6 - 100 * ms) < 0.01);
        // One that says nothing or 0 does not.
        QCOMPARE(budget.WaitNs(kLineFrameSize, 0, 40'000'000), std::int64_t(0));
    }
};

QTEST_MAIN(LinkQueueTest)
#include "tst_linkqueue.moc"
