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
    // pressed in the middle of it takes effect at once. A machine that is
    // busy elsewhere can hold any thread up now and then, so a pace missed
    // is tried again, up to three times; a window that waits on the line
    // misses it every time (it waited 215 ms).
    void windowKeepsItsPace()
    {
        QFETCH(bool, flowStopped);
        Pace pace;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            pace = measure(flowStopped);
            QVERIFY(pace.ran);
            qInfo("attempt %d: the timer's longest wait %lld ms, STOP! took %lld ms", attempt, pace.longest,
                  pace.stopTook);
            if (pace.longest <= 20 && pace.stopTook >= 0 && pace.stopTook <= 20)
                break;
        }
        QVERIFY2(pace.longest <= 20, qPrintable(QStringLiteral("the timer waited %1 ms").arg(pace.longest)));
        QVERIFY2(pace.stopTook >= 0 && pace.stopTook <= 20,
                 qPrintable(QStringLiteral("STOP! took %1 ms").arg(pace.stopTook)));
    }

private:
    struct Pace
    {
        bool ran = false;
        qint64 longest = 0;    // the longest wait of a 10 ms timer, in ms
        qint64 stopTook = -1;  // from pressing STOP! to the show stopped, in ms
    };

    // A 1000 FPS show at 115200 baud to a far end that nobody reads (or a
    // line stopped by flow control), stopped after 2.5 s.
    Pace measure(bool flowStopped)
    {
        Pace pace;
        auto window = openWindow();
        if (!window)
            return pace;
        Pty pty;
        widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
        auto *baud = widget<QComboBox>(*window, "ComboBaud");
        baud->setCurrentIndex(baud->findText("115200"));
        typeInto(*window, "EditCount", "10");
        click(*window, "ButtonNew");
        typeInto(*window, "EditFPS", "1000");
        click(*window, "ButtonConnect");
        if (flowStopped && tcflow(pty.slave(), TCOOFF) != 0)
            return pace;
        // Nobody reads the far end from here on.

        QElapsedTimer clock;
        qint64 last = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            pace.longest = std::max(pace.longest, now - last);
            last = now;
        });
        auto *show = widget<QAbstractButton>(*window, "ButtonShowList");
        // The timer above says how late the press itself could come.
        QTimer::singleShot(2500, Qt::PreciseTimer, window.get(), [&] {
            const qint64 pressed = clock.elapsed();
            click(*window, "ButtonShowList");
            if (show->text() == QLatin1String("Show List"))
                pace.stopTook = clock.elapsed() - pressed;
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
        pace.ran = true;
        return pace;
    }
};

QTEST_MAIN(LinkStallTest)
#include "tst_linkstall.moc"
