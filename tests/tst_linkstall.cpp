// A far end that stops taking bytes while a show plays faster than the line
// carries: the window's thread never waits on the line. Timed on the wall
// clock, so CTest runs it alone (label "realtime") and not under the
// sanitizers.

#include "ListSupport.h"
#include "PtySupport.h"

#include <QComboBox>

#include <termios.h>

using namespace lumiplex_test;

class LinkStallTest : public QObject
{
    Q_OBJECT

private slots:
    void windowKeepsItsPace_data()
    {
        QTest::addColumn<bool>("flowStopped");
        QTest::newRow("the far end stops reading") << false;
        QTest::newRow("the line stops (a hung adapter)") << true;
    }
    // A 10 ms timer in the window's thread keeps within 20 ms, and STOP!
    // pressed in the middle of it takes effect at once.
    void windowKeepsItsPace()
    {
        QFETCH(bool, flowStopped);
        auto window = openWindow();
        QVERIFY(window);
        Pty pty;
        widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
        auto *baud = widget<QComboBox>(*window, "ComboBaud");
        baud->setCurrentIndex(baud->findText("115200"));
        typeInto(*window, "EditCount", "10");
        click(*window, "ButtonNew");
        typeInto(*window, "EditFPS", "1000");
        click(*window, "ButtonConnect");
        if (flowStopped)
            QCOMPARE(tcflow(pty.slave(), TCOOFF), 0);
        // Nobody reads the far end from here on.

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        auto *show = widget<QAbstractButton>(*window, "ButtonShowList");
        // How long STOP! takes from the press until the show has stopped; the
        // timer above says how late the press itself could come.
        qint64 stopTook = -1;
        QTimer::singleShot(2500, Qt::PreciseTimer, window.get(), [&] {
            const qint64 pressed = clock.elapsed();
            click(*window, "ButtonShowList");
            if (show->text() == QLatin1String("Show List"))
                stopTook = clock.elapsed() - pressed;
        });
        clock.start();
        click(*window, "ButtonShowList");
        probe.start();
        QEventLoop loop;
        QTimer::singleShot(3500, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
        if (flowStopped)
            tcflow(pty.slave(), TCOON);
        qInfo("the timer's longest wait %lld ms, STOP! took %lld ms", longest, stopTook);
        QVERIFY2(longest <= 20, qPrintable(QStringLiteral("the timer waited %1 ms").arg(longest)));
        QVERIFY2(stopTook >= 0 && stopTook <= 20, qPrintable(QStringLiteral("STOP! took %1 ms").arg(stopTook)));
    }
};

QTEST_MAIN(LinkStallTest)
#include "tst_linkstall.moc"
