// What the port names stand for on a made-up device tree: the COM list
// without the console, descriptions from sysfs and by-id, the reasons given
// for a failed open, the watch for a lost device, the line's capacity. On
// Windows: what the system says about its COM ports (under Wine, ports the
// test host holds pseudo-terminals behind).

#include "PtySupport.h"

#include "projector/LinkCapacity.h"
#include "projector/LinkWatch.h"
#include "projector/PortLookup.h"

#include <QTest>

#ifdef _WIN32
#include "projector/PortInfoWin.h"
#else
#include "ChildSupport.h"
#include "DeviceTreeSupport.h"

#include "projector/PortDescription.h"
#include "projector/PortNames.h"
#include "projector/ProjectorAnnounce.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace lumiplex_test;

#ifndef _WIN32

static const UsbAdapter kFtdi{"ttyUSB0", "FTDI", "FT232R USB UART", "0403", "6001",
                              "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
static const UsbAdapter kUno{"ttyACM0", "Arduino (www.arduino.cc)", "Arduino Uno", "2341", "0043",
                             "usb-Arduino__www.arduino.cc__0043_7573530383-if00"};
static const UsbAdapter kNameless{"ttyUSB1", nullptr, nullptr, "1a86", "7523", nullptr};
#endif

// The cases about Linux's device tree, sysfs and virtual projectors.
#ifdef _WIN32
#define LINUX_DEVICES_ONLY() QSKIP("Linux's device tree: /dev, sysfs, by-id names and virtual projectors")
#else
#define LINUX_DEVICES_ONLY()
#endif

class PortInfoTest : public QObject
{
    Q_OBJECT

private slots:
    // The console's UART is left out; the COM numbers close up behind it.
    void consoleIsNoComPort()
    {
        LINUX_DEVICES_ONLY();
#ifndef _WIN32
        DeviceTree tree;
        tree.addUart("ttyS0");
        tree.addUart("ttyS1");
        tree.addUsb(kFtdi);
        tree.setConsole("tty0 ttyS0\n");
        QCOMPARE(ListSerialDevices(tree.dev(), tree.sys()), (QStringList{tree.node("ttyS1"), tree.node("ttyUSB0")}));
        QCOMPARE(ResolvePortName("COM1", tree.dev(), tree.sys()), tree.node("ttyS1"));
        tree.setConsole("tty0\n");
        QCOMPARE(ResolvePortName("COM1", tree.dev(), tree.sys()), tree.node("ttyS0"));
#endif
    }

    void describeDevices()
    {
        LINUX_DEVICES_ONLY();
#ifndef _WIN32
        DeviceTree tree;
        tree.addUart("ttyS1");
        tree.addUsb(kUno);
        tree.addUsb(kFtdi);
        tree.addUsb(kNameless);
        tree.addNode("projector-4242");
        tree.addNode("pts7");

        const DeviceInfo ftdi = DescribeDevice(tree.node("ttyUSB0"), tree.dev(), tree.sys());
        QCOMPARE(ftdi.what, QStringLiteral("FT232R USB UART"));
        QCOMPARE(ftdi.manufacturer, QStringLiteral("FTDI"));
        QCOMPARE(ftdi.usbId, QStringLiteral("0403:6001"));
        QCOMPARE(ftdi.byId, tree.byId(kFtdi.byId));
        // Named by its by-id link, it is the same adapter.
        QCOMPARE(DescribeDevice(tree.byId(kFtdi.byId), tree.dev(), tree.sys()).what, ftdi.what);
        QCOMPARE(DescribeDevice(tree.node("ttyUSB1"), tree.dev(), tree.sys()).what, QStringLiteral("USB 1a86:7523"));

        // The tool tips of the port box, COM1 onwards.
        PortLookup ports;
        ports.SetRoots(tree.dev(), tree.sys());
        const QStringList tips{
            tree.node("ttyS1") + ": on-board UART",
            tree.node("ttyACM0") + ": Arduino Uno by Arduino (www.arduino.cc), USB id 2341:0043\n"
                + tree.byId(kUno.byId),
            tree.node("ttyUSB0") + ": FT232R USB UART by FTDI, USB id 0403:6001\n" + tree.byId(kFtdi.byId),
            tree.node("ttyUSB1") + ": USB id 1a86:7523",
            "no port",
        };
        for (int n = 1; n <= tips.size(); ++n)
            QCOMPARE(ports.ToolTip(QString("COM%1").arg(n)), tips[n - 1]);
        QCOMPARE(ports.ToolTip(tree.node("projector-4242")), tree.node("projector-4242") + ": virtual projector, pid 4242");
        QCOMPARE(ports.ToolTip(tree.node("pts7")), tree.node("pts7"));   // nothing known but the path

        const LinkTarget uno = ports.Target("COM2", "38400");
        QCOMPARE(uno.device, tree.node("ttyACM0"));
        QCOMPARE(uno.byId, tree.byId(kUno.byId));
        QCOMPARE(PortLookup::Connected(uno),
                 "Connected to COM2 (" + tree.node("ttyACM0") + ", Arduino Uno) at 38400 baud");
        QCOMPARE(PortLookup::Connected(ports.Target(tree.node("pts7"), "9600")),
                 "Connected to " + tree.node("pts7") + " at 9600 baud");
        QCOMPARE(PortLookup::Connected(ports.Target(tree.node("projector-4242"), "9600")),
                 "Connected to " + tree.node("projector-4242") + " (virtual projector, pid 4242) at 9600 baud");
        QCOMPARE(ports.OpenFailure(ports.Target("COM5", "9600"), OpenResult::DeviceFailed, 0), QStringLiteral("COM5: no such port"));
#endif
    }

    void openFailureTexts_data()
    {
#ifdef _WIN32
        QTest::addColumn<int>("unused");
        QTest::newRow("errno") << 0;
#else
        QTest::addColumn<OpenResult>("code");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("group");
        const OpenResult device = OpenResult::DeviceFailed;
        QTest::addColumn<QString>("text");
        const QString port = QStringLiteral("COM1 (/dev/ttyUSB0)");
        QTest::newRow("missing") << device << ENOENT << "" << port + ": no such port";
        QTest::newRow("no uart") << device << ENXIO << "" << port + ": no such port";
        QTest::newRow("no permission")
            << device << EACCES << "dialout"
            << port + ": Permission denied — add yourself to the group dialout and log in again";
        QTest::newRow("no group would help") << device << EACCES << "" << port + ": Permission denied";
        QTest::newRow("flock held") << device << EWOULDBLOCK << "" << port + " is in use by another program";
        QTest::newRow("exclusive tty") << device << EBUSY << "" << port + " is in use by another program";
        QTest::newRow("speed text") << OpenResult::SpeedRefused << 0 << "" << port + ": \"fast\" is not a baud rate";
        QTest::newRow("speed refused") << OpenResult::ApplyFailed << EINVAL << "" << port + ": the driver refused fast baud";
        QTest::newRow("other") << OpenResult::ReadSettingsFailed << EIO << "" << port + ": " + QString::fromLocal8Bit(strerror(EIO));
#endif
    }
    // Linux's reasons, from errno (Windows': windowsOpenFailureTexts).
    void openFailureTexts()
    {
#ifdef _WIN32
        QSKIP("errno and groups are Linux's");
#else
        QFETCH(OpenResult, code);
        QFETCH(int, error);
        QFETCH(QString, group);
        QFETCH(QString, text);
        QCOMPARE(OpenFailureText("COM1 (/dev/ttyUSB0)", code, error, "fast", group), text);
#endif
    }

    // Re-plugged, an adapter may get another ttyUSB number; its by-id name
    // stays, and a stranger on its old number is not taken for it.
    void watchFollowsTheAdapter()
    {
        LINUX_DEVICES_ONLY();
#ifndef _WIN32
        DeviceTree tree;
        tree.addUsb(kFtdi);
        qint64 now = 5000;
        LinkWatch watch([&now] { return now; });
        PortLookup ports;
        ports.SetRoots(tree.dev(), tree.sys());
        watch.Begin(ports.Target("COM1", "9600"));
        tree.unplug("ttyUSB0", kFtdi.byId);
        now += 1000;
        QCOMPARE(watch.Look(), QString());
        tree.addUsb({"ttyUSB0", "Prolific", "USB-Serial", "067b", "2303", "usb-Prolific_USB-Serial-if00-port0"});
        now += 1000;
        QCOMPARE(watch.Look(), QString());
        tree.addUsb({"ttyUSB1", "FTDI", "FT232R USB UART", "0403", "6001", kFtdi.byId});
        now += 1000;
        QCOMPARE(watch.Look(), tree.node("ttyUSB1"));
        QVERIFY(watch.IsWaiting());   // until the caller has it open
        watch.Cancel();
        QCOMPARE(watch.Look(), QString());
#endif
    }

    // Without a by-id name the same path is what comes back; after a minute
    // the watch gives up.
    void watchByPathForAMinute()
    {
        LINUX_DEVICES_ONLY();
#ifndef _WIN32
        DeviceTree tree;
        tree.addUart("ttyS1");
        qint64 now = 0;
        LinkWatch watch([&now] { return now; });
        PortLookup ports;
        ports.SetRoots(tree.dev(), tree.sys());
        watch.Begin(ports.Target("COM1", "9600"));
        QCOMPARE(watch.Lost().device, tree.node("ttyS1"));
        tree.removeNode("ttyS1");
        now = 59000;
        QCOMPARE(watch.Look(), QString());
        tree.addUart("ttyS1");
        now = 60000;
        QCOMPARE(watch.Look(), tree.node("ttyS1"));
        now = 60001;
        QCOMPARE(watch.Look(), QString());
        QVERIFY(!watch.IsWaiting());
#endif
    }

    // The virtual projector restarted is a new process with a new announced
    // name: while COM1 still stands for a projector, the watch takes it;
    // a lost adapter is not swapped for a projector on its COM number.
    void watchTakesARestartedProjector()
    {
        LINUX_DEVICES_ONLY();
#ifndef _WIN32
        QTemporaryDir runtime;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString folder = AnnounceFolder();
        QVERIFY(PrepareAnnounceFolder(folder, nullptr));
        DeviceTree tree;   // no serial ports: the first projector is COM1
        PortLookup ports;
        ports.SetRoots(tree.dev(), tree.sys());
        const LinkWatch::Resolve resolve = [&ports](const QString &port) { return ports.Target(port, QString()).device; };

        auto first = std::make_unique<LiveChild>();
        auto firstPty = std::make_unique<Pty>();
        QVERIFY(AnnounceProjector(folder, first->pid, firstPty->path(), nullptr));
        const LinkTarget target = ports.Target("COM1", "38400");
        QCOMPARE(target.device, AnnounceLinkPath(folder, first->pid));

        qint64 now = 0;
        LinkWatch watch([&now] { return now; });
        watch.Begin(target, resolve);
        first.reset();     // the projector is killed; its link stays behind
        firstPty.reset();
        now += 1000;
        QCOMPARE(watch.Look(), QString());

        LiveChild second;
        Pty secondPty;
        QVERIFY(AnnounceProjector(folder, second.pid, secondPty.path(), nullptr));
        now += 1000;
        QCOMPARE(watch.Look(), AnnounceLinkPath(folder, second.pid));

        // An adapter lost from COM1: a projector there now is not it.
        tree.addUsb(kFtdi);
        LinkWatch adapterWatch([&now] { return now; });
        adapterWatch.Begin(ports.Target("COM1", "38400"), resolve);
        tree.unplug("ttyUSB0", kFtdi.byId);
        QCOMPARE(ports.Target("COM1", "38400").device, AnnounceLinkPath(folder, second.pid));
        now += 1000;
        QCOMPARE(adapterWatch.Look(), QString());

        if (savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
#endif
    }

#ifdef _WIN32
    // The system's COM ports: one with a device behind it exists, has a tool
    // tip from the system and is looked up by its name; a name with nothing
    // behind it has none; COM10 and up are opened in the device namespace.
    void windowsPorts()
    {
        Pty pty;
        const QString com = pty.path();
        QVERIFY(WindowsComPortExists(com));
        QVERIFY(WindowsComPortExists(com.toLower()));
        QVERIFY(!WindowsComPortExists(QStringLiteral("COM99")));
        QVERIFY(!WindowsComPortExists(QStringLiteral("LPT1")));
        QVERIFY(!WindowsComPortExists(QStringLiteral("COM5x")));
        const QStringList all = WindowsComPorts();
        QVERIFY2(all.contains(com), qPrintable(all.join(u' ')));
        for (int i = 1; i < all.size(); ++i)
            QVERIFY2(all[i - 1].mid(3).toInt() < all[i].mid(3).toInt(), qPrintable(all.join(u' ')));

        PortLookup ports;
        const LinkTarget target = ports.Target(com, "38400");
        QCOMPARE(target.device, com);
        QCOMPARE(PortLookup::Connected(target), "Connected to " + com + " at 38400 baud");
        const QStringList tips = ports.ToolTips({com, QStringLiteral("COM99")});
        QVERIFY2(!tips[0].isEmpty() && tips[0] != QLatin1String("no port"), qPrintable(tips[0]));
        QCOMPARE(tips[1], QStringLiteral("no port"));

        // The ports beyond the nine, by number; the host holds COM12.
        const QStringList extra = ports.ExtraPorts();
        QVERIFY2(extra.contains(QStringLiteral("COM12")), qPrintable(extra.join(u' ')));
        for (const QString &port : extra)
            QVERIFY2(port.mid(3).toInt() >= 10, qPrintable(port));
        QCOMPARE(WindowsDeviceName("COM9"), QStringLiteral("COM9"));
        QCOMPARE(WindowsDeviceName("COM12"), QStringLiteral("\\\\.\\COM12"));
    }

    // Windows' own words for a failed Open.
    void windowsOpenFailureTexts()
    {
        QCOMPARE(WindowsOpenFailure("COM7", OpenResult::SpeedRefused, 0, "fast"), QStringLiteral("COM7: \"fast\" is not a baud rate"));
        QCOMPARE(WindowsOpenFailure("COM7", OpenResult::ApplyFailed, 0, "38400"), QStringLiteral("COM7: failed"));
        const QString missing = WindowsOpenFailure("COM7", OpenResult::DeviceFailed, ERROR_FILE_NOT_FOUND, "38400");
        QCOMPARE(missing, "COM7: " + WindowsErrorText(ERROR_FILE_NOT_FOUND));
        QVERIFY2(!missing.contains(QLatin1String("error 2")), qPrintable(missing));   // the system's words
        QCOMPARE(WindowsErrorText(0xDEADBEEF), QStringLiteral("error 3735928559"));
    }

    // The watch asks the system whether the COM port is there, until the
    // minute is over; a port the system does not have is not found.
    void watchByComName()
    {
        Pty pty;
        qint64 now = 0;
        PortLookup ports;
        LinkWatch watch([&now] { return now; });
        QCOMPARE(watch.LookInterval(), LinkWatch::kLookMs);
        watch.SetLookInterval(20);
        QCOMPARE(watch.LookInterval(), 20);
        watch.Begin(ports.Target(pty.path(), "38400"));
        now = 1000;
        QCOMPARE(watch.Look(), pty.path());
        now = 60001;
        QCOMPARE(watch.Look(), QString());
        QVERIFY(!watch.IsWaiting());

        LinkWatch gone([&now] { return now; });
        gone.Begin(ports.Target(QStringLiteral("COM99"), "38400"));
        now += 1000;
        QCOMPARE(gone.Look(), QString());
        QVERIFY(gone.IsWaiting());
    }
#endif

    // Two rates have a meaning of their own: -1 is a rate not known, 0 is one above 1000. An empty
    // note means there is nothing to tell the user. The skipped count is the last column, after
    // the note.
    void capacity_data()
    {
        QTest::addColumn<unsigned>("baud");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("skipped");
        QTest::newRow("9600, 100 fps") << 9600u << 100
                                       << "At 9600 baud the link carries at most 50 frames per second; this show sends 100" << 0;
        QTest::newRow("9600, 100 fps, 312 skipped")
            << 9600u << 100
            << "At 9600 baud the link carries at most 50 frames per second; this show sends 100; 312 frames skipped"
            << 312;
        // A rate equal to the limit still fits, so the note stays empty until a frame is really
        // skipped.
        QTest::newRow("9600, 50 fps") << 9600u << 50 << "" << 0;
        // At the edge a late step can meet a busy line.
        QTest::newRow("9600, 50 fps, 1 skipped")
            << 9600u << 50 << "At 9600 baud the link carries at most 50 frames per second; this show sends 50; 1 frame skipped"
            << 1;
        // Without a known rate the part about what the show sends is left out, and only skipped
        // frames bring up a note at all.
        QTest::newRow("9600, rate not known, 7 skipped")
            << 9600u << -1 << "At 9600 baud the link carries at most 50 frames per second; 7 frames skipped" << 7;
        QTest::newRow("9600, rate not known") << 9600u << -1 << "" << 0;
        // The line could carry this show; the note appears for the skipped frames alone.
        QTest::newRow("4000000, above 1000 fps, 2 skipped")
            << 4000000u << 0
            << "At 4000000 baud the link carries at most 26653 frames per second; this show sends more than 1000; "
               "2 frames skipped"
            << 2;
        // The rate typed, not whole-millisecond steps (19 ms would be 52).
        QTest::newRow("9600, 51 fps") << 9600u << 51
                                      << "At 9600 baud the link carries at most 50 frames per second; this show sends 51" << 0;
        QTest::newRow("38400, 100 fps") << 38400u << 100 << "" << 0;
        QTest::newRow("38400, 242 fps") << 38400u << 242 << "" << 0;
        // With the row before it this pins the limit: 242 fits, 243 does not. Four times the speed
        // of 9600 gives more than four times its 50 frames, because the ticks take their share
        // first whatever the speed.
        QTest::newRow("38400, 243 fps")
            << 38400u << 243 << "At 38400 baud the link carries at most 242 frames per second; this show sends 243" << 0;
        // When nothing is left for frames the limit reads 0, not a negative number.
        QTest::newRow("1200: ticks alone fill it")
            << 1200u << 1 << "At 1200 baud the link carries at most 0 frames per second; this show sends 1" << 0;
        QTest::newRow("38400, above 1000 fps")
            << 38400u << 0 << "At 38400 baud the link carries at most 242 frames per second; this show sends more than 1000" << 0;
        // Above 1000 is not a warning in itself: at 38400 baud it is too much, here 26653 frames
        // fit.
        QTest::newRow("4000000, above 1000 fps") << 4000000u << 0 << "" << 0;
    }
    void capacity()
    {
        QFETCH(unsigned, baud);
        QFETCH(int, fps);
        QFETCH(QString, note);
        QFETCH(int, skipped);
        // The table holds the count as an int for short rows; CapacityNote is given it as a 64-bit
        // unsigned number.
        QCOMPARE(CapacityNote(baud, fps, std::uint64_t(skipped)), note);
    }
};

// Makes the main function that runs the private slots, each one with a _data partner once per row.
// The class is declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(PortInfoTest)
#include "tst_portinfo.moc"
