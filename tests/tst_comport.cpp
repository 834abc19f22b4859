// The Windows program on a real COM port: run under Wine by
// tests/wine/serial_check.py, which maps LUMIPLEX_COM to a pseudo-terminal,
// leaves LUMIPLEX_COM_UNMAPPED mapped nowhere, and checks from the Linux end
// what arrives. This side clicks through the window as a user does and
// notes in LUMIPLEX_MARKS when it did what, so the far end can tell which
// bytes belong to which step.

#include "ListSupport.h"

#include "projector/SerialPort.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QStatusBar>

using namespace lumiplex_test;

static QString caption(QWidget &window, const char *button)
{
    return widget<QAbstractButton>(window, button)->text();
}

static QString status(QWidget &window)
{
    return window.findChild<QStatusBar *>()->currentMessage();
}

static void pick(QWidget &window, const char *box, const QString &text)
{
    auto *combo = widget<QComboBox>(window, box);
    const int index = combo->findText(text);
    if (index < 0)
        qFatal("%s offers no %s", box, qPrintable(text));
    combo->setCurrentIndex(index);
}

class ComPortTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_port = qEnvironmentVariable("LUMIPLEX_COM");
        m_unmapped = qEnvironmentVariable("LUMIPLEX_COM_UNMAPPED");
        m_marks.setFileName(qEnvironmentVariable("LUMIPLEX_MARKS"));
        if (m_port.isEmpty() || m_unmapped.isEmpty() || m_marks.fileName().isEmpty())
            QSKIP("Run by tests/wine/serial_check.py, which maps the COM ports it names");
        QVERIFY(m_marks.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    // The design's failure for a port with nothing behind it: Open says 1,
    // the window shows the "COM Error" box, and the status bar gives the
    // system's own reason.
    void unmappedPortFails()
    {
        SerialPort port;
        QCOMPARE(port.Open(m_unmapped, QStringLiteral("38400")), OpenResult::DeviceFailed);
        QVERIFY(port.LastError() != 0);
        QVERIFY(!port.IsOpen());

        auto window = openWindow();
        QVERIFY(window);
        // The box offers COM1..COM9; the last one stands for the unmapped port.
        widget<QComboBox>(*window, "ComboPort")->setItemText(8, m_unmapped);
        pick(*window, "ComboPort", m_unmapped);
        BoxRecorder boxes(window.get());
        click(*window, "ButtonConnect");
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("COM Error"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("failed to open com port!\r\n"
                                                     "If you are shure that this port exists try an other baud rate."));
        QCOMPARE(caption(*window, "ButtonConnect"), QStringLiteral("Connect"));
        const QString reason = status(*window);
        const QString prefix = m_unmapped + QStringLiteral(": ");
        QVERIFY2(reason.startsWith(prefix) && reason.size() > prefix.size() + 3, qPrintable(reason));
        QVERIFY2(!reason.contains(QStringLiteral("failed")), qPrintable(reason));
    }

    // Tool tips name what Windows lists behind a port, and "no port" where
    // it lists nothing.
    void toolTipsNameThePorts()
    {
        auto window = openWindow();
        QVERIFY(window);
        auto *box = widget<QComboBox>(*window, "ComboPort");
        const int mapped = box->findText(m_port);
        QVERIFY(mapped >= 0);
        box->setItemText(8, QStringLiteral("COM250"));
        box->showPopup();
        const QString tip = box->itemData(mapped, Qt::ToolTipRole).toString();
        QVERIFY2(!tip.isEmpty() && tip != QStringLiteral("no port"), qPrintable(tip));
        QCOMPARE(box->itemData(8, Qt::ToolTipRole).toString(), QStringLiteral("no port"));
        box->hidePopup();
    }

    // Connect, ticks, Test selected, a single pass, a repeated show ended
    // with STOP!, Disconnect; then the same port at another speed.
    void playsThroughThePort()
    {
        auto window = openWindow();
        QVERIFY(window);
        MainApp &w = *window;
        // Element0..2: cell 1; cell 2; cells 3 and 99.
        typeInto(w, "EditCount", "3");
        click(w, "ButtonNew");
        const QList<QList<int>> cells{{1}, {2}, {3, 99}};
        for (int row = 0; row < 3; ++row) {
            clickRow(w, row);
            for (int cell : cells[row]) {
                sendMouse(strip(w), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(cell));
                sendMouse(strip(w), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(cell));
            }
        }
        clickRow(w, 0);
        pick(w, "ComboPort", m_port);
        pick(w, "ComboBaud", QStringLiteral("38400"));
        QTest::qWait(300);   // closed: nothing goes out

        mark("connect");
        click(w, "ButtonConnect");
        QCOMPARE(caption(w, "ButtonConnect"), QStringLiteral("Disconnect"));
        QVERIFY(!widget<QComboBox>(w, "ComboPort")->isEnabled());
        QCOMPARE(status(w), QStringLiteral("Connected to %1 at 38400 baud").arg(m_port));
        QTest::qWait(300);   // ticks only

        mark("test-selected");
        click(w, "ButtonTestSelected");
        QTest::qWait(200);

        mark("single");
        click(w, "RadioSingle");
        typeInto(w, "EditFPS", "20");
        click(w, "ButtonShowList");
        QCOMPARE(caption(w, "ButtonShowList"), QStringLiteral("STOP!"));
        QTRY_COMPARE_WITH_TIMEOUT(caption(w, "ButtonShowList"), QStringLiteral("Show List"), 5000);
        QTest::qWait(200);

        mark("repeat");
        click(w, "RadioRepeat");
        click(w, "ButtonShowList");
        QTest::qWait(450);   // about nine steps: three passes
        QCOMPARE(caption(w, "ButtonShowList"), QStringLiteral("STOP!"));
        click(w, "ButtonShowList");
        mark("stopped");
        QCOMPARE(caption(w, "ButtonShowList"), QStringLiteral("Show List"));
        QTest::qWait(300);   // ticks again, no frames

        click(w, "ButtonConnect");
        mark("disconnected");
        QCOMPARE(caption(w, "ButtonConnect"), QStringLiteral("Connect"));
        QTest::qWait(300);   // nothing

        pick(w, "ComboBaud", QStringLiteral("115200"));
        mark("connect-115200");
        click(w, "ButtonConnect");
        QCOMPARE(caption(w, "ButtonConnect"), QStringLiteral("Disconnect"));
        QTest::qWait(300);
        click(w, "ButtonConnect");
        mark("disconnected-115200");
        QTest::qWait(200);
    }

    // A show faster than the line (9600 baud, 200 FPS), stopped with STOP!
    // and with Blackout: the far end checks that only whole messages came,
    // nothing of the show after STOP!, and the dark frame last.
    void stopsAndBlackoutsStayWhole()
    {
        auto window = openWindow();
        QVERIFY(window);
        MainApp &w = *window;
        typeInto(w, "EditCount", "3");
        click(w, "ButtonNew");
        for (int row = 0; row < 3; ++row) {
            clickRow(w, row);
            click(w, "ButtonFill");
        }
        pick(w, "ComboPort", m_port);
        pick(w, "ComboBaud", QStringLiteral("9600"));
        typeInto(w, "EditFPS", "200");
        mark("fast-connect");
        click(w, "ButtonConnect");
        QCOMPARE(caption(w, "ButtonConnect"), QStringLiteral("Disconnect"));
        QTest::qWait(100);
        mark("fast-show");
        click(w, "ButtonShowList");
        QTest::qWait(500);
        click(w, "ButtonShowList");
        mark("fast-stopped");
        QCOMPARE(caption(w, "ButtonShowList"), QStringLiteral("Show List"));
        QTest::qWait(300);
        mark("fast-show-again");
        click(w, "ButtonShowList");
        QTest::qWait(500);
        click(w, "ButtonBlackout");
        mark("blackout");
        QCOMPARE(caption(w, "ButtonShowList"), QStringLiteral("Show List"));
        QTest::qWait(300);
        click(w, "ButtonConnect");
        mark("fast-disconnected");
        QTest::qWait(200);
    }

    // The far end goes away while connected (the check closes its side of
    // the pseudo-terminal when it reads this mark): the window notices at
    // the next tick and shows the port closed.
    void linkLossShows()
    {
        auto window = openWindow();
        QVERIFY(window);
        MainApp &w = *window;
        pick(w, "ComboPort", m_port);
        pick(w, "ComboBaud", QStringLiteral("38400"));
        mark("loss-connect");
        click(w, "ButtonConnect");
        QCOMPARE(caption(w, "ButtonConnect"), QStringLiteral("Disconnect"));
        mark("hang-up");
        QTRY_VERIFY2_WITH_TIMEOUT(status(w).startsWith(QStringLiteral("Projector link lost")), qPrintable(status(w)),
                                  5000);
        QCOMPARE(caption(w, "ButtonConnect"), QStringLiteral("Connect"));
        QVERIFY(widget<QComboBox>(w, "ComboPort")->isEnabled());
    }

private:
    void mark(const char *what)
    {
        m_marks.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + what + '\n');
        m_marks.flush();
    }

    QString m_port;
    QString m_unmapped;
    QFile m_marks;
};

QTEST_MAIN(ComPortTest)
#include "tst_comport.moc"
