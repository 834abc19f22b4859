// The projector link as the window shows it: what each COM name stands for,
// why a Connect failed, a device that goes away and comes back, a show that
// asks more of the line than it carries. Devices live in a made-up tree;
// the projector is a pseudo-terminal. Under Wine the pseudo-terminal is
// behind a COM port of the test host's, which unplugs and plugs it back.

#include "PtySupport.h"
#include "WindowSupport.h"

#include "projector/LinkWatch.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolTip>

#ifdef _WIN32
#define LINUX_DEVICES_ONLY() QSKIP("Linux's device tree: sysfs, by-id names, file permissions, virtual projectors")
#else
#define LINUX_DEVICES_ONLY()

#include "ChildSupport.h"
#include "DeviceTreeSupport.h"

#include "projector/ProjectorAnnounce.h"

#include <csignal>
#include <grp.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace lumiplex_test;

#ifndef _WIN32
static const UsbAdapter kFtdi{"ttyUSB0", "FTDI", "FT232R USB UART", "0403", "6001",
                              "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
static const UsbAdapter kUno{"ttyACM0", "Arduino (www.arduino.cc)", "Arduino Uno", "2341", "0043", nullptr};
#endif

static QString caption(QWidget &window, const char *button)
{
    return widget<QAbstractButton>(window, button)->text();
}

static QString status(QMainWindow &window)
{
    return window.statusBar()->currentMessage();
}

static bool matches(const QString &text, const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// A tick reaches the far end: the link is up and writing. Awaited, not
// looked for in a fixed window, which a busy machine (or the sanitizers)
// can outlast.
static bool tickArrives(Pty &pty)
{
    QByteArray got;
    QElapsedTimer waited;
    waited.start();
    do {
        got += pty.readFor(20);
        if (messages(got).contains(QStringLiteral("dx")))
            return true;
    } while (waited.elapsed() < 3000);
    return false;
}

static const char kComError[] = "failed to open com port!\r\nIf you are shure that this port exists try an other baud rate.";

#ifndef _WIN32
// File access as an unprivileged user while it lives (root is not stopped
// by file modes). Only the file system ids change, on this thread.
class Unprivileged
{
public:
    Unprivileged()
    {
        ::setfsgid(65534);
        ::setfsuid(65534);
        m_ok = ::setfsuid(-1) == 65534;
    }
    ~Unprivileged()
    {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};
#endif

class LinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
#ifndef _WIN32
        m_tree = std::make_unique<DeviceTree>();
#endif
        m_pty = std::make_unique<Pty>();
        openLinkWindow();
    }
    void cleanup()
    {
        m_window.reset();
        LinkWatch::SetDefaultClock({});
        m_pty.reset();
#ifndef _WIN32
        m_tree.reset();
#endif
    }

    // Every item names what it stands for when the list opens, so a board
    // plugged in later shows up; the closed box names its current item.
    void portToolTips()
    {
        LINUX_DEVICES_ONLY();
#ifndef _WIN32
        m_tree->addUsb(kFtdi);
        const QString ftdi = m_tree->node("ttyUSB0") + ": FT232R USB UART by FTDI, USB id 0403:6001\n"
            + m_tree->byId(kFtdi.byId);
        QCOMPARE(openedTips().mid(0, 3), (QStringList{ftdi, "no port", "no port"}));
        QCOMPARE(openedTips().at(7), m_pty->path());
        // What the user sees resting the pointer on the first item.
        QAbstractItemView *view = m_port->view();
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        QHelpEvent hover(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &hover);
        QTRY_COMPARE(QToolTip::text(), ftdi);
        m_port->hidePopup();

        m_tree->addUsb(kUno);   // an Arduino counts before USB adapters
        const QStringList tips = openedTips();
        m_port->hidePopup();
        QCOMPARE(tips.mid(0, 3), (QStringList{m_tree->node("ttyACM0") + ": Arduino Uno by Arduino (www.arduino.cc), USB id 2341:0043",
                                              ftdi, "no port"}));

        m_port->setCurrentIndex(1);
        QHelpEvent onBox(QEvent::ToolTip, QPoint(5, 5), m_port->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_port, &onBox);
        QCOMPARE(m_port->toolTip(), ftdi);
#endif
    }

    // Connected, the status bar names the device and the speed.
    void connectedSays()
    {
        MainApp &window = *m_window;
#ifdef _WIN32
        m_port->setCurrentIndex(7);
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(status(window), "Connected to " + m_pty->path() + " at 38400 baud");
        QVERIFY(tickArrives(*m_pty));
        click(window, "ButtonConnect");
        QCOMPARE(status(window), QString());
        return;
#else
        m_tree->addUsb(kFtdi, m_pty->path());   // the adapter's node leads to the pty
        m_port->setCurrentIndex(0);
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(status(window), "Connected to COM1 (" + m_tree->node("ttyUSB0") + ", FT232R USB UART) at 38400 baud");
        QVERIFY(tickArrives(*m_pty));
        click(window, "ButtonConnect");
        QCOMPARE(status(window), QString());   // no longer true

        m_port->setCurrentIndex(7);
        m_baud->setCurrentIndex(m_baud->findText("9600"));
        click(window, "ButtonConnect");
        QCOMPARE(status(window), "Connected to " + m_pty->path() + " at 9600 baud");
#endif
    }

    // The box stays as it always was; the status bar tells why.
    void openFailureReasons_data()
    {
#ifdef _WIN32
        QTest::addColumn<int>("unused");
        QTest::newRow("Linux's reasons") << 0;
#else
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such COM port") << "COM3" << "COM3: no such port";
        QTest::newRow("missing device") << "ttyUSB9" << "%1: no such port";
        QTest::newRow("no permission")
            << "COM1" << "COM1 (%1): Permission denied — add yourself to the group dialout and log in again";
        QTest::newRow("held by flock") << "COM1" << "COM1 (%1) is in use by another program";
#endif
    }
    void openFailureReasons()
    {
        LINUX_DEVICES_ONLY();
#ifndef _WIN32
        QFETCH(QString, port);
        QFETCH(QString, reason);
        MainApp &window = *m_window;
        m_tree->addNode("ttyUSB0");
        const QString node = m_tree->node("ttyUSB0");
        const QByteArray nodeName = QFile::encodeName(node);
        std::unique_ptr<Unprivileged> unprivileged;
        int holder = -1;
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag == "missing device") {
            m_port->setItemText(7, m_tree->node(port));
            reason.replace("%1", m_tree->node(port));
            port = "COM8";
        } else {
            reason.replace("%1", node);
        }
        if (tag == "no permission") {
            const group *dialout = ::getgrnam("dialout");
            if (geteuid() != 0 || !dialout)
                QSKIP("needs root and a group dialout to make a device only dialout may open");
            QCOMPARE(::chown(nodeName.constData(), 0, dialout->gr_gid), 0);
            QCOMPARE(::chmod(nodeName.constData(), 0660), 0);
            unprivileged = std::make_unique<Unprivileged>();
            QVERIFY(unprivileged->ok());
        }
        if (tag == "held by flock") {
            holder = ::open(nodeName.constData(), O_RDWR);
            QVERIFY(holder >= 0);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        m_port->setCurrentIndex(port.mid(3).toInt() - 1);
        BoxRecorder boxes(&window);
        click(window, "ButtonConnect");
        unprivileged.reset();
        if (holder >= 0)
            ::close(holder);
        QCOMPARE(status(window), reason);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("COM Error"));
        QCOMPARE(boxes.boxes[0].text, QString::fromLatin1(kComError));
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        QVERIFY(m_port->isEnabled() && m_baud->isEnabled());
#endif
    }

    // Unplugged during a show: the window lets go of the port at once and
    // says so, without a box; the show goes on dry; a new port connects.
    void linkLostDuringShow()
    {
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        typeInto(window, "EditFPS", "100");
        click(window, "ButtonConnect");
        click(window, "ButtonShowList");
        QVERIFY(!framesOnly(m_pty->readBytes(40)).isEmpty());
        BoxRecorder boxes(&window);
        const QString lostPath = m_pty->path();
        m_pty->closeMaster();
        QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Connect"), 1000);
        QVERIFY(m_port->isEnabled() && m_baud->isEnabled());
        QVERIFY2(matches(status(window), QRegularExpression::escape("Projector link lost: " + lostPath + " went away at ")
                                             + "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"),
                 qPrintable(status(window)));
        QTest::qWait(50);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));

        Pty fresh;
        m_port->setItemText(7, fresh.path());
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(status(window), "Connected to " + fresh.path() + " at 38400 baud");
        QVERIFY(!framesOnly(fresh.readBytes(40)).isEmpty());
        click(window, "ButtonShowList");
    }

    // The same device back within the minute: connected again by itself.
    void linkComesBack()
    {
        MainApp &window = *m_window;
        m_baud->setCurrentIndex(m_baud->findText("9600"));
#ifdef _WIN32
        // The same COM port comes back, as a re-plugged adapter gets its name back.
        const QString link = m_pty->path();
        QVERIFY(connectAndUnplug());
        m_baud->setCurrentIndex(m_baud->findText("19200"));   // the speed box is no port change
        QTest::qWait(200);                                      // looked a few times: not there
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        QVERIFY(m_pty->plugBack());
        Pty &back = *m_pty;
#else
        QTemporaryDir dir;
        const QString link = dir.filePath("projector-link");
        QVERIFY(connectThroughLinkAndUnplug(link));
        m_baud->setCurrentIndex(m_baud->findText("19200"));   // the speed box is no port change

        Pty back;
        QVERIFY(plugBack(link, back));
#endif
        QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"), 3000);
        QVERIFY2(matches(status(window), QRegularExpression::escape("Projector link back: " + link + " reconnected at ")
                                             + "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"),
                 qPrintable(status(window)));
        QVERIFY(!m_port->isEnabled() && !m_baud->isEnabled());
        QCOMPARE(m_baud->currentText(), QStringLiteral("9600"));   // the settings it had
        QVERIFY(tickArrives(back));
    }

    // After the minute of looking the window stops, and says so and that
    // Connect tries again; the device back later is left alone until then.
    // The minute passes on simulated time.
    void lookingStopsAfterAMinute()
    {
        qint64 nowMs = 1'000'000;
        LinkWatch::SetDefaultClock([&nowMs] { return nowMs; });
        openLinkWindow();
        MainApp &window = *m_window;
#ifdef _WIN32
        const QString lost = m_pty->path();
        QVERIFY(connectAndUnplug());
#else
        QTemporaryDir dir;
        const QString lost = dir.filePath("projector-link");
        QVERIFY(connectThroughLinkAndUnplug(lost));
#endif
        const QString lostSaid = status(window);
        QVERIFY2(lostSaid.startsWith("Projector link lost: " + lost), qPrintable(lostSaid));
        nowMs += LinkWatch::kWaitMs - 1000;
        QTest::qWait(200);                      // four looks within the minute
        QCOMPARE(status(window), lostSaid);
        nowMs += 1001;
        QTRY_VERIFY_WITH_TIMEOUT(status(window) != lostSaid, 1000);
        QVERIFY2(matches(status(window), QRegularExpression::escape("Projector link still lost: stopped looking for " + lost
                                                                    + " at ")
                                             + "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]; Connect tries again"),
                 qPrintable(status(window)));

#ifdef _WIN32
        QVERIFY(m_pty->plugBack());
        Pty &back = *m_pty;
#else
        Pty back;
        QVERIFY(plugBack(lost, back));
#endif
        QTest::qWait(300);                      // six looks, had they gone on
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        QCOMPARE(back.drain(), QByteArray());
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QVERIFY(tickArrives(back));
    }

    // The virtual projector restarted (a new process, so a new announced
    // name) on the same COMn while the window waits: connected again.
    void restartedProjectorComesBack()
    {
        LINUX_DEVICES_ONLY();
#ifndef _WIN32
        MainApp &window = *m_window;
        QTemporaryDir runtime;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QVERIFY(PrepareAnnounceFolder(AnnounceFolder(), nullptr));
        {
            auto first = std::make_unique<LiveChild>();
            QVERIFY(AnnounceProjector(AnnounceFolder(), first->pid, m_pty->path(), nullptr));
            m_port->setCurrentIndex(0);   // COM1: no serial ports, the first projector
            click(window, "ButtonConnect");
            QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
            first.reset();                // killed: its link stays behind
            m_pty->closeMaster();
            QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Connect"), 1000);

            LiveChild second;
            Pty secondPty;
            QVERIFY(AnnounceProjector(AnnounceFolder(), second.pid, secondPty.path(), nullptr));
            QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"), 3000);
            QVERIFY2(status(window).startsWith("Projector link back: " + AnnounceLinkPath(AnnounceFolder(), second.pid)),
                     qPrintable(status(window)));
            QVERIFY(tickArrives(secondPty));
            click(window, "ButtonConnect");
        }
        if (savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
#endif
    }

    // Picking another port ends the wait: the device coming back later is
    // left alone until the user connects.
    void portChangeEndsTheWait()
    {
        MainApp &window = *m_window;
#ifdef _WIN32
        QVERIFY(connectAndUnplug());
#else
        QTemporaryDir dir;
        const QString link = dir.filePath("projector-link");
        QVERIFY(connectThroughLinkAndUnplug(link));
#endif
        m_port->setFocus();
        QTest::keyClick(m_port, Qt::Key_Up);
        QCOMPARE(m_port->currentIndex(), 6);

#ifdef _WIN32
        QVERIFY(m_pty->plugBack());
        Pty &back = *m_pty;
#else
        Pty back;
        QVERIFY(plugBack(link, back));
#endif
        QTest::qWait(300);   // six looks, had the wait gone on
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        QCOMPARE(back.drain(), QByteArray());
        QTest::keyClick(m_port, Qt::Key_Down);
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QVERIFY(tickArrives(back));
    }

    // The show still runs as asked; the status bar says when the line
    // cannot carry it.
    void capacityLine_data()
    {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("fps");
        QTest::addColumn<bool>("showFirst");
        QTest::addColumn<QString>("said");
        const QString slow = "At 9600 baud the link carries at most 50 frames per second; this show sends 100";
        QTest::newRow("9600, show started") << "9600" << "100" << false << slow;
        QTest::newRow("9600, connected during the show") << "9600" << "100" << true << slow;
        QTest::newRow("38400, 100 fps") << "38400" << "100" << false << "Connected to %1 at 38400 baud";
        QTest::newRow("38400, 250 fps")
            << "38400" << "250" << false << "At 38400 baud the link carries at most 242 frames per second; this show sends 250";
    }
    void capacityLine()
    {
        QFETCH(QString, baud);
        QFETCH(QString, fps);
        QFETCH(bool, showFirst);
        QFETCH(QString, said);
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        typeInto(window, "EditFPS", fps);
        m_baud->setCurrentIndex(m_baud->findText(baud));
        if (showFirst)
            click(window, "ButtonShowList");
        click(window, "ButtonConnect");
        if (!showFirst)
            click(window, "ButtonShowList");
        QCOMPARE(status(window), QString(said).replace("%1", m_pty->path()));
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        QVERIFY(!framesOnly(m_pty->readBytes(2 * 15 + 10)).isEmpty());
        click(window, "ButtonShowList");
    }

#ifdef _WIN32
    // After the nine designed ports the box offers the machine's COM10 and
    // up, by number, looked up as the list opens; COM12 opens (in the device
    // namespace) and plays.
    void comTenAndUp()
    {
        MainApp &window = *m_window;
        Pty twelve(QStringLiteral("COM12"));
        QTest::mouseClick(m_port, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_port->view()->isVisible(), 2000);
        QStringList items;
        for (int i = 0; i < m_port->count(); ++i)
            items << m_port->itemText(i);
        m_port->hidePopup();
        QCOMPARE(items.mid(0, 7), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7"}));
        QCOMPARE(items.at(8), QStringLiteral("COM9"));
        const QStringList beyond = items.mid(9);
        QVERIFY2(beyond.contains(QStringLiteral("COM12")), qPrintable(items.join(u' ')));
        for (int i = 0; i < beyond.size(); ++i) {
            QVERIFY2(beyond[i].mid(3).toInt() >= 10, qPrintable(items.join(u' ')));
            QVERIFY2(i == 0 || beyond[i - 1].mid(3).toInt() < beyond[i].mid(3).toInt(), qPrintable(items.join(u' ')));
        }
        m_port->setCurrentIndex(m_port->findText(QStringLiteral("COM12")));
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(status(window), QStringLiteral("Connected to COM12 at 38400 baud"));
        QVERIFY(tickArrives(twelve));
        QCOMPARE(twelve.line(), QStringLiteral("38400 8 N 1 raw"));
        click(window, "ButtonConnect");
    }

    // A port another program holds: Windows' reason, the box, nothing open.
    void portInUse()
    {
        if (UnderWine())
            QSKIP("Wine lets a second program open a COM port that one holds; Windows does not");
        MainApp &window = *m_window;
        const std::wstring name = m_pty->path().toStdWString();
        const HANDLE holder = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(holder != INVALID_HANDLE_VALUE);
        BoxRecorder boxes(&window);
        click(window, "ButtonConnect");
        CloseHandle(holder);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("COM Error"));
        QVERIFY2(status(window).startsWith(m_pty->path() + ": ") && status(window).size() > m_pty->path().size() + 8,
                 qPrintable(status(window)));
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        click(window, "ButtonConnect");   // free again
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
    }
#endif

    // The newest frame takes the place of one the line has not started: the
    // status bar counts what the show lost that way, and only then.
    void skippedFramesAreCounted_data()
    {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<bool>("skips");
        QTest::newRow("9600, 100 fps") << "9600" << true;
        QTest::newRow("38400, 100 fps") << "38400" << false;
    }
    void skippedFramesAreCounted()
    {
        QFETCH(QString, baud);
        QFETCH(bool, skips);
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        typeInto(window, "EditFPS", "100");
        m_baud->setCurrentIndex(m_baud->findText(baud));
        click(window, "ButtonConnect");
        LineSpeedReader far(*m_pty, baud.toUInt());
        click(window, "ButtonShowList");
        const QRegularExpression skipped(
            QStringLiteral("^At 9600 baud the link carries at most 50 frames per second; this show sends 100; "
                           "(\\d+) frames skipped$"));
        if (skips) {
            QTRY_VERIFY2_WITH_TIMEOUT(skipped.match(status(window)).hasMatch(), qPrintable(status(window)), 3000);
            const int first = skipped.match(status(window)).captured(1).toInt();
            // About half of the frames, counted on as the show goes.
            QTRY_VERIFY_WITH_TIMEOUT(skipped.match(status(window)).captured(1).toInt() >= first + 20, 3000);
        } else {
            QTest::qWait(1000);
            QCOMPARE(status(window), "Connected to " + m_pty->path() + " at 38400 baud");
        }
        click(window, "ButtonShowList");
        click(window, "ButtonConnect");   // the ticks end
        QVERIFY(messages(far.settle()).filter(QRegularExpression(QStringLiteral("^\\?"))).isEmpty());
    }

    // A line that stops taking bytes for longer than a write may take is a
    // lost link; once it moves again the link comes back.
    void stalledLineIsALostLink()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditFPS", "100");
        click(window, "ButtonNew");
        click(window, "ButtonConnect");
        click(window, "ButtonShowList");
        QVERIFY(!framesOnly(m_pty->readBytes(40)).isEmpty());
        QVERIFY(m_pty->suspendOutput(true));
        QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Connect"), 3000);
        QVERIFY2(matches(status(window), QRegularExpression::escape("Projector link lost: " + m_pty->path()
                                                                    + " stopped taking bytes at ")
                                             + "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"),
                 qPrintable(status(window)));
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));   // the show goes on dry
        QVERIFY(m_pty->suspendOutput(false));
        m_pty->drain();
        QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"), 3000);
        QVERIFY2(status(window).startsWith("Projector link back: " + m_pty->path()), qPrintable(status(window)));
        QVERIFY(!framesOnly(m_pty->readBytes(40)).isEmpty());
        click(window, "ButtonShowList");
    }

private:
    // A new window, whose COM8 stands for the test's pty, given by its path.
    void openLinkWindow()
    {
        m_window = openWindow();
        QVERIFY(m_window);
#ifndef _WIN32
        m_window->SetDeviceRoots(m_tree->dev(), m_tree->sys());
#endif
        // A lost link is looked for every 50 ms, not every second.
        m_window->SetLinkLookInterval(50);
        m_port = widget<QComboBox>(*m_window, "ComboPort");
        m_baud = widget<QComboBox>(*m_window, "ComboBaud");
        m_port->setItemText(7, m_pty->path());
    }

#ifdef _WIN32
    // Connects through COM8, the host's pty, then unplugs it.
    bool connectAndUnplug()
    {
        click(*m_window, "ButtonConnect");
        if (caption(*m_window, "ButtonConnect") != QLatin1String("Disconnect"))
            return false;
        m_pty->closeMaster();
        return QTest::qWaitFor([this] { return caption(*m_window, "ButtonConnect") == QLatin1String("Connect"); }, 1000);
    }
#else
    // COM8 becomes a link to the pty, a path whose device can come back
    // (as a by-id name does); connects through it, then unplugs the pty.
    bool connectThroughLinkAndUnplug(const QString &link)
    {
        if (!QFile::link(m_pty->path(), link))
            return false;
        m_port->setItemText(7, link);
        click(*m_window, "ButtonConnect");
        if (caption(*m_window, "ButtonConnect") != QLatin1String("Disconnect"))
            return false;
        m_pty->closeMaster();
        return QTest::qWaitFor([this] { return caption(*m_window, "ButtonConnect") == QLatin1String("Connect"); }, 1000);
    }
    static bool plugBack(const QString &link, const Pty &pty)
    {
        return QFile::remove(link) && QFile::link(pty.path(), link);
    }
#endif

    // Opens the port list as a user does and reads every item's tool tip.
    QStringList openedTips()
    {
        if (!m_port->view()->isVisible())
            QTest::mouseClick(m_port, Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return m_port->view()->isVisible(); }, 2000))
            return {"list did not open"};
        QStringList tips;
        for (int i = 0; i < m_port->count(); ++i)
            tips << m_port->itemData(i, Qt::ToolTipRole).toString();
        return tips;
    }

    std::unique_ptr<MainApp> m_window;
#ifndef _WIN32
    std::unique_ptr<DeviceTree> m_tree;
#endif
    std::unique_ptr<Pty> m_pty;
    QComboBox *m_port = nullptr;
    QComboBox *m_baud = nullptr;
};

QTEST_MAIN(LinkTest)
#include "tst_link.moc"
