// The projector link as the window shows it: what each COM name stands for,
// why a Connect failed, a device that goes away and comes back, a show that
// asks more of the line than it carries. Devices live in a made-up tree;
// the projector is a pseudo-terminal.

#include "ChildSupport.h"
#include "DeviceTreeSupport.h"
#include "PtySupport.h"
#include "WindowSupport.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolTip>

#include "projector/ProjectorAnnounce.h"

#include <csignal>
#include <grp.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace lumiplex_test;

static const UsbAdapter kFtdi{"ttyUSB0", "FTDI", "FT232R USB UART", "0403", "6001",
                              "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
static const UsbAdapter kUno{"ttyACM0", "Arduino (www.arduino.cc)", "Arduino Uno", "2341", "0043", nullptr};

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

static const char kComError[] = "failed to open com port!\r\nIf you are shure that this port exists try an other baud rate.";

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

class LinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window = openWindow();
        QVERIFY(m_window);
        m_tree = std::make_unique<DeviceTree>();
        m_window->SetDeviceRoots(m_tree->dev(), m_tree->sys());
        m_pty = std::make_unique<Pty>();
        m_port = widget<QComboBox>(*m_window, "ComboPort");
        m_baud = widget<QComboBox>(*m_window, "ComboBaud");
        // COM8 stands for the test's pty, given by its path.
        m_port->setItemText(7, m_pty->path());
    }
    void cleanup()
    {
        m_window.reset();
        m_pty.reset();
        m_tree.reset();
    }

    // Every item names what it stands for when the list opens, so a board
    // plugged in later shows up; the closed box names its current item.
    void portToolTips()
    {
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
    }

    // Connected, the status bar names the device and the speed.
    void connectedSays()
    {
        MainApp &window = *m_window;
        m_tree->addUsb(kFtdi, m_pty->path());   // the adapter's node leads to the pty
        m_port->setCurrentIndex(0);
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QCOMPARE(status(window), "Connected to COM1 (" + m_tree->node("ttyUSB0") + ", FT232R USB UART) at 38400 baud");
        QVERIFY(messages(m_pty->readFor(50)).contains("dx"));
        click(window, "ButtonConnect");
        QCOMPARE(status(window), QString());   // no longer true

        m_port->setCurrentIndex(7);
        m_baud->setCurrentIndex(m_baud->findText("9600"));
        click(window, "ButtonConnect");
        QCOMPARE(status(window), "Connected to " + m_pty->path() + " at 9600 baud");
    }

    // The box stays as it always was; the status bar tells why.
    void openFailureReasons_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such COM port") << "COM3" << "COM3: no such port";
        QTest::newRow("missing device") << "ttyUSB9" << "%1: no such port";
        QTest::newRow("no permission")
            << "COM1" << "COM1 (%1): Permission denied — add yourself to the group dialout and log in again";
        QTest::newRow("held by flock") << "COM1" << "COM1 (%1) is in use by another program";
    }
    void openFailureReasons()
    {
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
        QTemporaryDir dir;
        const QString link = dir.filePath("projector-link");
        m_baud->setCurrentIndex(m_baud->findText("9600"));
        QVERIFY(connectThroughLinkAndUnplug(link));
        m_baud->setCurrentIndex(m_baud->findText("19200"));   // the speed box is no port change

        Pty back;
        QVERIFY(plugBack(link, back));
        QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"), 3000);
        QVERIFY2(matches(status(window), QRegularExpression::escape("Projector link back: " + link + " reconnected at ")
                                             + "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"),
                 qPrintable(status(window)));
        QVERIFY(!m_port->isEnabled() && !m_baud->isEnabled());
        QCOMPARE(m_baud->currentText(), QStringLiteral("9600"));   // the settings it had
        QVERIFY(messages(back.readFor(50)).contains("dx"));
    }

    // The virtual projector restarted (a new process, so a new announced
    // name) on the same COMn while the window waits: connected again.
    void restartedProjectorComesBack()
    {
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
            QVERIFY(messages(secondPty.readFor(50)).contains("dx"));
            click(window, "ButtonConnect");
        }
        if (savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // Picking another port ends the wait: the device coming back later is
    // left alone until the user connects.
    void portChangeEndsTheWait()
    {
        MainApp &window = *m_window;
        QTemporaryDir dir;
        const QString link = dir.filePath("projector-link");
        QVERIFY(connectThroughLinkAndUnplug(link));
        m_port->setFocus();
        QTest::keyClick(m_port, Qt::Key_Up);
        QCOMPARE(m_port->currentIndex(), 6);

        Pty back;
        QVERIFY(plugBack(link, back));
        QTest::qWait(1500);
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        QCOMPARE(back.drain(), QByteArray());
        QTest::keyClick(m_port, Qt::Key_Down);
        click(window, "ButtonConnect");
        QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"));
        QVERIFY(messages(back.readFor(50)).contains("dx"));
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
        QCOMPARE(tcflow(m_pty->slave(), TCOOFF), 0);
        QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Connect"), 3000);
        QVERIFY2(matches(status(window), QRegularExpression::escape("Projector link lost: " + m_pty->path()
                                                                    + " stopped taking bytes at ")
                                             + "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"),
                 qPrintable(status(window)));
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));   // the show goes on dry
        QCOMPARE(tcflow(m_pty->slave(), TCOON), 0);
        m_pty->drain();
        QTRY_COMPARE_WITH_TIMEOUT(caption(window, "ButtonConnect"), QStringLiteral("Disconnect"), 3000);
        QVERIFY2(status(window).startsWith("Projector link back: " + m_pty->path()), qPrintable(status(window)));
        QVERIFY(!framesOnly(m_pty->readBytes(40)).isEmpty());
        click(window, "ButtonShowList");
    }

private:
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
    std::unique_ptr<DeviceTree> m_tree;
    std::unique_ptr<Pty> m_pty;
    QComboBox *m_port = nullptr;
    QComboBox *m_baud = nullptr;
};

QTEST_MAIN(LinkTest)
#include "tst_link.moc"
