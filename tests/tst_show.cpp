// Connecting to the projector and playing to it, through the real window,
// with a pseudo-terminal standing in for the port. The shows run on
// simulated time: each test moves the show's clock on itself.

#include "ListSupport.h"
#include "ManualClock.h"
#include "PtySupport.h"
#include "RealTime.h"
#include "elements/ElementRowDelegate.h"
#include "show/ShowClock.h"
#include "show/TimelineView.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace lumiplex_test;

static QString frameOf(std::initializer_list<int> lit)
{
    QByteArray data(13, '\0');
    for (int cell : lit)
        data[cell / 8] = char(uchar(data[cell / 8]) | (1u << (cell % 8)));
    return QStringLiteral("F") + QString::fromLatin1(data.toHex());
}

static QString caption(QWidget &window, const char *button)
{
    return widget<QAbstractButton>(window, button)->text();
}

static QString current(QWidget &window)
{
    return widget<QLabel>(window, "LabelCurrent")->text();
}

class ShowTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window = openWindow();
        QVERIFY(m_window);
        m_pty = std::make_unique<Pty>();
        // The port box lists COM1..COM9; point COM8 at the test's pty.
        widget<QComboBox>(*m_window, "ComboPort")->setItemText(7, m_pty->path());
        m_window->SetShowClocks(&m_clocks);
    }
    void cleanup()
    {
        m_window.reset();
        m_pty.reset();
    }

    void connectAndDisconnect()
    {
        MainApp &window = *m_window;
        auto *baud = widget<QComboBox>(window, "ComboBaud");
        auto *port = widget<QComboBox>(window, "ComboPort");
        QCOMPARE(m_pty->readFor(40), QByteArray());   // nothing while closed
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QVERIFY(!baud->isEnabled() && !port->isEnabled());
        // Ticks flow, whole: nothing but "dx".
        QByteArray wire;
        QTRY_VERIFY_WITH_TIMEOUT(messages(wire += m_pty->drain()).size() >= 5, 5000);
        const QStringList ticks = messages(wire);
        QCOMPARE(ticks, QStringList(ticks.size(), QStringLiteral("dx")));
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        QVERIFY(baud->isEnabled() && port->isEnabled());
        m_pty->readFor(20);
        QCOMPARE(m_pty->readFor(60), QByteArray());
        // Connect again: the first Disconnect released the device.
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        wire.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!messages(wire += m_pty->drain()).isEmpty(), 5000);
    }

    void comErrorLeavesPortClosed_data()
    {
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QString>("baudText");
        QTest::newRow("no such device") << "/nonexistent/ttyLumiplex" << "38400";
        QTest::newRow("speed refused") << QString() << "fast";
    }
    void comErrorLeavesPortClosed()
    {
        QFETCH(QString, portText);
        QFETCH(QString, baudText);
        MainApp &window = *m_window;
        auto *baud = widget<QComboBox>(window, "ComboBaud");
        auto *port = widget<QComboBox>(window, "ComboPort");
        if (!portText.isEmpty())
            port->setItemText(7, portText);
        baud->setItemText(10, baudText);
        BoxRecorder boxes(&window);
        click(window, "ButtonConnect");
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("COM Error"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("failed to open com port!\r\n"
                                                     "If you are shure that this port exists try an other baud rate."));
        QVERIFY(boxes.boxes[0].information && boxes.boxes[0].onlyOk && boxes.boxes[0].parentIsWindow);
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        QVERIFY(baud->isEnabled() && port->isEnabled());
        // The device is free again: with a good port and speed it opens.
        port->setItemText(7, m_pty->path());
        baud->setItemText(10, QStringLiteral("38400"));
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
    }

    void testSelected()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        clickRow(window, 1);
        sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(9));
        sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(9));

        BoxRecorder boxes(&window);
        click(window, "ButtonTestSelected");        // not connected: checked first
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("ERROR"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("The com port is not connected!"));

        click(window, "ButtonConnect");
        click(window, "ButtonTestSelected");
        QCOMPARE(framesOnly(m_pty->readFor(60)), QStringList{frameOf({9})});
        QCOMPARE(current(window), QStringLiteral("Element1"));

        click(window, "ButtonDelete");              // leaves no current row
        click(window, "ButtonTestSelected");
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("ERROR"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("None selected!"));
        QVERIFY(framesOnly(m_pty->readFor(40)).isEmpty());
    }

    // Runs the show's clock `us` on and returns what reached the far end.
    // The link gives a frame that has not started up to a newer one, as it
    // must on a line slower than the show; on simulated time every step of
    // `us` would come at once, so each step's frame is awaited at the far
    // end before the next step.
    QByteArray runAndRead(ManualClock &clock, std::int64_t us, bool stall = false)
    {
        QByteArray wire;
        const auto whole = [&wire] {
            return messages(wire).filter(QRegularExpression(QStringLiteral("^F"))).size();
        };
        const QMetaObject::Connection awaitFrame = connect(&clock, &ManualClock::Woken, this, [&] {
            const int had = whole();
            QElapsedTimer waited;
            waited.start();
            while (whole() == had && waited.elapsed() < 300)
                wire += m_pty->readFor(5);
        });
        if (stall)
            clock.Stall(us);
        else
            clock.Run(us);
        disconnect(awaitFrame);
        return wire;
    }

    void singleShowPlaysEachRowOnce()
    {
        MainApp &window = *m_window;
        makeThreeLines(window);
        click(window, "RadioSingle");
        typeInto(window, "EditFPS", "50");
        click(window, "ButtonConnect");
        click(window, "ButtonShowList");
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        const QByteArray wire = runAndRead(m_clocks.Latest(), 3 * 20'000);   // three rows, 20 ms apart
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        QCOMPARE(framesOnly(wire + m_pty->readFor(40)), (QStringList{frameOf({0}), frameOf({1}), frameOf({2})}));
        m_clocks.Latest().Run(20'000);               // the fourth step ends the pass
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        QVERIFY(framesOnly(m_pty->readFor(40)).isEmpty());
        // Back to the highlighted row (the last one drawn in).
        QCOMPARE(current(window), QStringLiteral("Element2"));
        // The scene followed the show: it is on the last line played.
        QCOMPARE(shownLine(window), lineWith({{2, 2}}));
    }

    void repeatCyclesUntilStopped()
    {
        MainApp &window = *m_window;
        makeThreeLines(window);
        typeInto(window, "EditFPS", "100");
        click(window, "ButtonConnect");
        click(window, "ButtonShowList");
        const QStringList played = framesOnly(runAndRead(m_clocks.Latest(), 150'000) + m_pty->readFor(40));
        click(window, "ButtonShowList");            // STOP!
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        QCOMPARE(played.size(), 15);
        const QStringList cycle{frameOf({0}), frameOf({1}), frameOf({2})};
        for (int i = 0; i < played.size(); ++i)
            QCOMPARE(played[i], cycle[i % 3]);
        const QString last = current(window);
        QVERIFY(last.startsWith(QStringLiteral("Element")));
        m_pty->readFor(30);
        QVERIFY(framesOnly(m_pty->readFor(60)).isEmpty());
        QCOMPARE(current(window), last);            // STOP keeps the label

        // Started again, it begins at row 0.
        click(window, "ButtonShowList");
        const QStringList again = framesOnly(runAndRead(m_clocks.Latest(), 20'000) + m_pty->readFor(40));
        click(window, "ButtonShowList");
        QVERIFY(!again.isEmpty());
        QCOMPARE(again.first(), frameOf({0}));
    }

    void singleChosenDuringPassEndsAtItsEnd()
    {
        MainApp &window = *m_window;
        makeThreeLines(window);
        typeInto(window, "EditFPS", "20");
        click(window, "ButtonConnect");
        click(window, "ButtonShowList");
        m_clocks.Latest().Run(50'000);               // row 0
        QByteArray wire = m_pty->readFor(20);
        click(window, "RadioSingle");
        for (int step = 0; step < 3 && caption(window, "ButtonShowList") == QStringLiteral("STOP!"); ++step) {
            m_clocks.Latest().Run(50'000);
            wire += m_pty->readFor(20);             // each step's frame before the next step
        }
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        // The pass in progress is played to its end, then the show stops.
        QCOMPARE(framesOnly(wire), (QStringList{frameOf({0}), frameOf({1}), frameOf({2})}));
    }

    // A show held up (139 ms at 30 FPS) goes on with the row due now: the
    // rows of the steps it missed are passed by, not sent in a burst, and
    // the rows after it come at their own time, the show not late.
    void stalledShowKeepsItsSchedule()
    {
        MainApp &window = *m_window;
        makeLines(window, 10);
        typeInto(window, "EditFPS", "30");
        click(window, "ButtonConnect");
        m_pty->readFor(30);
        click(window, "ButtonShowList");
        ManualClock &clock = m_clocks.Latest();
        QByteArray wire = runAndRead(clock, 100'000);            // rows 0, 1, 2 at 33, 67, 100 ms
        wire += runAndRead(clock, 139'000, true);                 // 239 ms: the step due at 233 ms, row 6
        QCOMPARE(current(window), QStringLiteral("Element6"));
        wire += runAndRead(clock, 61'000);                        // rows 7 and 8 at 267 and 300 ms
        QCOMPARE(framesOnly(wire + m_pty->readFor(40)),
                 (QStringList{frameOf({0}), frameOf({1}), frameOf({2}), frameOf({6}), frameOf({7}), frameOf({8})}));
        click(window, "ButtonShowList");
    }

    // With the port closed a show runs dry: the label and the strip step
    // through the list while nothing goes out.
    void dryShowWhileDisconnected()
    {
        MainApp &window = *m_window;
        makeThreeLines(window);
        click(window, "RadioSingle");
        typeInto(window, "EditFPS", "5");           // 200 ms a step
        click(window, "ButtonShowList");
        m_clocks.Latest().Run(200'000);
        QCOMPARE(current(window), QStringLiteral("Element0"));
        QCOMPARE(shownLine(window), lineWith({{0, 0}}));
        m_clocks.Latest().Run(200'000);
        QCOMPARE(current(window), QStringLiteral("Element1"));
        QCOMPARE(shownLine(window), lineWith({{1, 1}}));
        m_clocks.Latest().Run(400'000);
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        QCOMPARE(current(window), QStringLiteral("Element2"));   // the highlighted row
        QCOMPARE(m_pty->drain(), QByteArray());
    }

    // Each step shows in the strip at the first picture tick after it (the
    // steps are run by the test's clock, so that no tick can come between).
    void eachStepShowsAtTheNextTick()
    {
        MainApp &window = *m_window;
        makeThreeLines(window);
        typeInto(window, "EditFPS", "1");
        click(window, "ButtonShowList");
        for (int row : {0, 1, 2, 0}) {
            m_clocks.Latest().Run(1'000'000);
            QCOMPARE(current(window), QStringLiteral("Element%1").arg(row));
            QCOMPARE(shownLine(window), lineWith({{row, row}}));
        }
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        click(window, "ButtonShowList");
    }

    // Above 1000 FPS the steps come as fast as the event loop allows, yet the
    // picture ticks keep coming and the window keeps answering.
    void fastestShowLeavesRoomForTicks()
    {
        REAL_TIME_CHECK();
        MainApp &window = *m_window;
        window.SetShowClocks(nullptr);               // the event loop's own pace
        makeThreeLines(window);
        typeInto(window, "EditFPS", "1500");        // interval 0
        click(window, "ButtonConnect");
        m_pty->readFor(30);
        QByteArray wire;
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            while (!stop) {
                wire += m_pty->drain();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        bool answered = false;
        QTimer::singleShot(100, &window, [&] { answered = true; });
        click(window, "ButtonShowList");
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        click(window, "ButtonShowList");
        QTest::qWait(20);
        stop = true;
        reader.join();
        wire += m_pty->drain();

        const QStringList got = messages(wire);
        const int ticks = int(got.count(QStringLiteral("dx")));
        const QStringList frames = framesOnly(wire);
        // 30 ticks are due in 300 ms; a starved timer would send a handful.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY2(frames.size() > ticks, qPrintable(QStringLiteral("%1 frames").arg(frames.size())));
        // The line carries fewer frames than the show plays: each is the
        // newest when the line was free, whole.
        const QStringList cycle{frameOf({0}), frameOf({1}), frameOf({2})};
        for (const QString &frame : frames)
            QVERIFY2(cycle.contains(frame), qPrintable(frame));
        QCOMPARE(got.filter(QRegularExpression(QStringLiteral("^\\?"))), QStringList());
        QVERIFY(answered);
    }

    // The name under "Current:" looks exactly as a plain label in its place
    // would, the group box showing around its letters: at any size of the
    // window, and after the colours change.
    void currentNameLooksPlain()
    {
        MainApp &window = *m_window;
        auto *label = widget<QLabel>(window, "LabelCurrent");
        QLabel plain(label->parentWidget());
        plain.setAlignment(label->alignment());
        plain.hide();
        QPalette warm = window.palette();
        warm.setColor(QPalette::Window, QColor(250, 230, 200));
        struct Case
        {
            QSize size;
            bool recolour;
        };
        for (const Case &c : {Case{QSize(840, 600), false}, Case{QSize(1100, 800), false}, Case{QSize(1100, 800), true}}) {
            window.resize(c.size);
            if (c.recolour)
                window.setPalette(warm);
            for (const QString &text : {QStringLiteral("Element12"), QStringLiteral("Row99999 - a long name")}) {
                label->setText(text);
                QTest::qWait(20);                    // laid out and painted
                const QRect area(label->mapTo(&window, QPoint(0, 0)), label->size());
                const QImage ours = window.grab(area).toImage();
                plain.setGeometry(label->geometry());
                plain.setText(text);
                label->hide();
                plain.show();
                const QImage reference = window.grab(area).toImage();
                plain.hide();
                label->show();
                QVERIFY2(ours == reference, qPrintable(QStringLiteral("%1 at %2 x %3").arg(text).arg(c.size.width()).arg(c.size.height())));
            }
        }
    }

    // A name too long for "Current:" is shortened with "…" as the list
    // shortens it, whole in its tool tip; shortened anew to fit when the
    // label's size or font changes.
    void longCurrentNameShortened()
    {
        MainApp &window = *m_window;
        makeThreeLines(window);
        const QString name = QStringLiteral("Opening sweep left to right and back again, slowly, in red");
        elementList(window)->item(1)->setText(name);
        auto *label = widget<QLabel>(window, "LabelCurrent");
        typeInto(window, "EditFPS", "10");
        click(window, "ButtonShowList");
        m_clocks.Latest().Run(200'000);   // the second row plays
        QVERIFY(label->text().endsWith(u'…'));
        QVERIFY(name.startsWith(label->text().chopped(1)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        QCOMPARE(label->toolTip(), name);
        const QString before = label->text();
        QFont larger = label->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.5);
        label->setFont(larger);
        QVERIFY(label->text().size() < before.size());
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        m_clocks.Latest().Run(100'000);   // a short name: whole, and no tip
        QCOMPARE(label->text(), QStringLiteral("Element2"));
        QCOMPARE(label->toolTip(), QString());
        click(window, "ButtonShowList");
    }

    // The light delay: frames leave that much earlier than their moment
    // (and by their own time on the line), at once when it changes during a
    // show; kept for each port.
    void lightDelayMovesTheLight()
    {
        MainApp &window = *m_window;
        makeThreeLines(window);
        auto *port = widget<QComboBox>(window, "ComboPort");
        typeInto(window, "EditLightDelay", "100");
        port->setCurrentIndex(6);
        QCOMPARE(widget<QLineEdit>(window, "EditLightDelay")->text(), QStringLiteral("0"));
        typeInto(window, "EditLightDelay", "-25");
        port->setCurrentIndex(7);
        QCOMPARE(widget<QLineEdit>(window, "EditLightDelay")->text(), QStringLiteral("100"));

        typeInto(window, "EditFPS", "5");   // steps at 200, 400, 600 ms
        click(window, "ButtonConnect");
        click(window, "ButtonShowList");
        ManualClock &clock = m_clocks.Latest();
        clock.Run(90'000);
        QVERIFY(framesOnly(m_pty->readFor(40)).isEmpty());
        clock.Run(10'000);   // the first row's frame, due at 200 ms, left by 100 ms
        QCOMPARE(framesOnly(m_pty->readFor(100)), QStringList{frameOf({0})});
        typeInto(window, "EditLightDelay", "0");
        clock.Run(290'000);   // 390 ms: the second's frame, due at 400 ms, not before its line time
        QVERIFY(framesOnly(m_pty->readFor(40)).isEmpty());
        clock.Run(10'000);
        QCOMPARE(framesOnly(m_pty->readFor(100)), QStringList{frameOf({1})});
        click(window, "ButtonShowList");
    }

    void emptyListShows()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditFPS", "100");
        click(window, "RadioSingle");
        click(window, "ButtonShowList");
        m_clocks.Latest().Run(10'000);
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        QCOMPARE(current(window), QStringLiteral("none"));
        click(window, "RadioRepeat");
        click(window, "ButtonShowList");             // runs without effect until stopped
        m_clocks.Latest().Run(60'000);
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        click(window, "ButtonShowList");
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
    }

    void invalidFps_data()
    {
        QTest::addColumn<QString>("fps");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "fast";
        QTest::newRow("fraction") << "2.5";
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-5";
        QTest::newRow("beyond int") << "99999999999";
    }
    void invalidFps()
    {
        QFETCH(QString, fps);
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        typeInto(window, "EditFPS", fps);
        BoxRecorder boxes(&window);
        click(window, "ButtonShowList");
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("info"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Please set a number to FPS field!"));
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        QTest::qWait(50);
        QCOMPARE(current(window), QStringLiteral("none"));
    }

    // Esc in a row's name editor, which a second click on the row opens in
    // the middle of a show, cancels the rename and darkens the projector
    // all the same.
    void escapeInTheRenameEditorDarkensToo()
    {
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        click(window, "ButtonConnect");
        typeInto(window, "EditFPS", "50");
        click(window, "ButtonShowList");
        QPointer<QLineEdit> editor = openRowEditor(window, 0);
        QVERIFY(editor);
        QTest::keyClicks(editor, "x");
        m_pty->readFor(20);
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        const QStringList frames = framesOnly(m_pty->readFor(60));
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.last(), frameOf({}));
        QTRY_VERIFY(!editor || !editor->isVisible());   // the view deletes it later
        QCOMPARE(rowNames(window), QStringList{"Element0"});
    }

    // A row held 4 steps at 10 FPS: its frame goes out once, and the next
    // row's 400 ms later, at its own first step.
    void heldRowPlaysOnce()
    {
        MainApp &window = *m_window;
        makeLines(window, 2);
        clickRow(window, 0);
        typeInto(window, "EditHold", "4");
        QTest::keyClick(widget<QLineEdit>(window, "EditHold"), Qt::Key_Return);
        click(window, "RadioSingle");
        typeInto(window, "EditFPS", "10");
        click(window, "ButtonConnect");
        m_pty->readFor(30);
        click(window, "ButtonShowList");
        ManualClock &clock = m_clocks.Latest();
        clock.Run(100'000);                           // step 1: row 0
        QCOMPARE(framesOnly(m_pty->readFor(40)), QStringList{frameOf({0})});
        // Steps 2 to 4: row 0 holds (row 1's frame leaves by its line time early).
        clock.Run(400'000 - FrameLeadUs());
        QCOMPARE(framesOnly(m_pty->readFor(40)), QStringList());
        QCOMPARE(current(window), QStringLiteral("Element0"));
        clock.Run(FrameLeadUs());                     // step 5, 400 ms on: row 1
        QCOMPARE(framesOnly(m_pty->readFor(40)), QStringList{frameOf({1})});
        QCOMPARE(current(window), QStringLiteral("Element1"));
        clock.Run(100'000);                           // step 6 ends the pass
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        QVERIFY(m_pty->drain().count('F') == 0);
    }

    // Shift+Show List plays from the current row; the rows before it come
    // after the last, and the selection stays as it was.
    void shiftShowListPlaysFromCurrentRow()
    {
        MainApp &window = *m_window;
        makeLines(window, 4);
        clickRow(window, 2);
        typeInto(window, "EditFPS", "10");
        click(window, "ButtonConnect");
        m_pty->readFor(30);
        auto *show = widget<QAbstractButton>(window, "ButtonShowList");
        QTest::mouseClick(show, Qt::LeftButton, Qt::ShiftModifier, show->rect().center());
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        QCOMPARE(framesOnly(runAndRead(m_clocks.Latest(), 300'000) + m_pty->readFor(40)),
                 (QStringList{frameOf({2}), frameOf({3}), frameOf({0})}));
        QCOMPARE(elementList(window)->currentRow(), 2);
        click(window, "ButtonShowList");               // STOP!, Shift or not
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        // Without Shift, from the first row as before.
        click(window, "ButtonShowList");
        m_clocks.Latest().Run(100'000);
        QCOMPARE(framesOnly(m_pty->readFor(40)), QStringList{frameOf({0})});
        click(window, "ButtonShowList");
    }

    // "Play from here" on a block of the timeline: the show starts at its row.
    void playFromHereOnTheTimeline()
    {
        MainApp &window = *m_window;
        makeLines(window, 3);
        clickRow(window, 0);
        typeInto(window, "EditFPS", "10");
        click(window, "RadioSingle");
        click(window, "ButtonConnect");
        m_pty->readFor(30);
        auto *view = widget<TimelineView>(window, "Timeline");
        QTRY_COMPARE(view->ExtentUs(), qint64(400'000));
        const QString offered = chooseFromContextMenu(view, view->BlockRect({1, 0}).center(), "actionPlayFromHere");
        QCOMPARE(offered, QStringLiteral("Play from here"));
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        QCOMPARE(framesOnly(runAndRead(m_clocks.Latest(), 200'000) + m_pty->readFor(40)),
                 (QStringList{frameOf({1}), frameOf({2})}));
        m_clocks.Latest().Run(100'000);               // a single pass ends after the last row
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
        QCOMPARE(elementList(window)->currentRow(), 0);
    }

    // Rehearsing a part: Shift+drag marks rows 1 and 2 on the timeline, and
    // "Loop this part" plays them over and over.
    void loopThisPartOnTheTimeline()
    {
        MainApp &window = *m_window;
        makeLines(window, 4);
        typeInto(window, "EditFPS", "10");
        click(window, "ButtonConnect");
        m_pty->readFor(30);
        auto *view = widget<TimelineView>(window, "Timeline");
        QTRY_COMPARE(view->ExtentUs(), qint64(500'000));
        const QPoint from = view->BlockRect({1, 0}).center(), to = view->BlockRect({2, 0}).center();
        auto mouse = [view](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, Qt::ShiftModifier);
            QApplication::sendEvent(view, &event);
        };
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(view->PartFirst(), 1);
        QCOMPARE(view->PartLast(), 2);
        QCOMPARE(chooseFromContextMenu(view, from, "actionLoopPart"), QStringLiteral("Loop this part"));
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        QStringList seen;
        for (int step = 0; step < 5; ++step) {
            seen += framesOnly(runAndRead(m_clocks.Latest(), 100'000));
            QCoreApplication::processEvents();   // the part starts over
        }
        QCOMPARE(seen.mid(0, 4), (QStringList{frameOf({1}), frameOf({2}), frameOf({1}), frameOf({2})}));
        click(window, "ButtonShowList");
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
    }

    // During a show the list frames the row being played; the selection and
    // the current row stay where the user left them. The timeline's playhead
    // follows the show, and the view goes with it.
    void playingRowFramedSelectionStays()
    {
        MainApp &window = *m_window;
        makeLines(window, 40);
        clickRow(window, 0);
        typeInto(window, "EditFPS", "10");
        QListWidget *list = elementList(window);
        auto framed = [&](int row) {
            const QImage shot = list->viewport()->grab().toImage();
            const QRect rect = list->visualItemRect(list->item(row));
            return shot.pixel(rect.left() + 1, rect.center().y()) == ElementRowDelegate::kPlayingColour;
        };
        auto *view = widget<TimelineView>(window, "Timeline");
        QTRY_COMPARE(view->ExtentUs(), qint64(4'100'000));
        for (int i = 0; i < 20; ++i)   // zoomed in: a few steps in view
            view->Zoom(1.25, 0);
        QVERIFY(view->ToUs() < 1'000'000);
        click(window, "ButtonShowList");
        m_clocks.Latest().Run(200'000);               // row 1 playing
        QVERIFY(framed(1));
        QVERIFY(!framed(0));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(0)});
        QTRY_COMPARE(view->Playhead(), qint64(200'000));
        m_clocks.Latest().Run(2'000'000);             // far out of the view: it follows
        QTRY_COMPARE(view->Playhead(), qint64(2'200'000));
        QVERIFY(view->FromUs() <= 2'200'000 && view->ToUs() > 2'200'000);
        list->scrollToItem(list->item(21));           // the list itself does not scroll
        QVERIFY(framed(21));
        click(window, "ButtonShowList");
        QVERIFY(!framed(21));
        QCOMPARE(view->Playhead(), qint64(-1));
        QCOMPARE(list->currentRow(), 0);
    }

private:
    // Element0..2 with cell 0, 1 and 2 lit.
    void makeThreeLines(QWidget &window) { makeLines(window, 3); }
    // Element0..n-1, each with the cell of its number lit.
    void makeLines(QWidget &window, int n)
    {
        typeInto(window, "EditCount", QString::number(n));
        click(window, "ButtonNew");
        for (int row = 0; row < n; ++row) {
            clickRow(window, row);
            sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(row));
            sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(row));
        }
    }

    ManualClocks m_clocks;
    std::unique_ptr<MainApp> m_window;
    std::unique_ptr<Pty> m_pty;
};

QTEST_MAIN(ShowTest)
#include "tst_show.moc"
