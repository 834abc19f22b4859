// What the port names stand for on a made-up device tree: the COM list
// without the console, descriptions from sysfs and by-id, the reasons given
// for a failed open, the watch for a lost device, the line's capacity.

#include "ChildSupport.h"
#include "DeviceTreeSupport.h"
#include "PtySupport.h"

#include "projector/LinkCapacity.h"
#include "projector/LinkWatch.h"
#include "projector/PortDescription.h"
#include "projector/PortLookup.h"
#include "projector/PortNames.h"
#include "projector/ProjectorAnnounce.h"

#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumiplex_test;

// The fields are node name, manufacturer, product, vendor id, product id and by-id link name, as
// describeDevices reads them back.
static const UsbAdapter kFtdi{"ttyUSB0", "FTDI", "FT232R USB UART", "0403", "6001",
                              "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
static const UsbAdapter kUno{"ttyACM0", "Arduino (www.arduino.cc)", "Arduino Uno", "2341", "0043",
                             "usb-Arduino__www.arduino.cc__0043_7573530383-if00"};
// With no manufacturer, product or by-id link, only the USB ids are left to describe this one.
static const UsbAdapter kNameless{"ttyUSB1", nullptr, nullptr, "1a86", "7523", nullptr};

// Each device test builds its own tree and hands its dev and sys roots to the code, so the ports
// of the machine running it play no part. The watch tests also bring their own clock, a local
// number moved on by hand, so a minute passes at once.
class PortInfoTest : public QObject
{
    Q_OBJECT

private slots:
    // The console's UART is left out; the COM numbers close up behind it.
    void consoleIsNoComPort()
    {
        DeviceTree tree;
        tree.addUart("ttyS0");
        tree.addUart("ttyS1");
        tree.addUsb(kFtdi);
        // Consoles are given as one line of names parted by spaces; of these only ttyS0 is also a
        // serial port in the tree.
        tree.setConsole("tty0 ttyS0\n");
        QCOMPARE(ListSerialDevices(tree.dev(), tree.sys()), (QStringList{tree.node("ttyS1"), tree.node("ttyUSB0")}));
        QCOMPARE(ResolvePortName("COM1", tree.dev(), tree.sys()), tree.node("ttyS1"));
        // The same tree is asked again after the change, so the answer must come from its present
        // state: ttyS0 is back and takes COM1.
        tree.setConsole("tty0\n");
        QCOMPARE(ResolvePortName("COM1", tree.dev(), tree.sys()), tree.node("ttyS0"));
    }

    void describeDevices()
    {
        // Four devices get COM numbers. The projector and pts7 nodes get none, which is why COM5
        // is no port further down; they are reached by path only.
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
        // The by-id name is kept as a full path, not just the name of the link.
        QCOMPARE(ftdi.byId, tree.byId(kFtdi.byId));
        // Named by its by-id link, it is the same adapter.
        QCOMPARE(DescribeDevice(tree.byId(kFtdi.byId), tree.dev(), tree.sys()).what, ftdi.what);
        // With no product name the USB id stands in as the description.
        QCOMPARE(DescribeDevice(tree.node("ttyUSB1"), tree.dev(), tree.sys()).what, QStringLiteral("USB 1a86:7523"));

        // The tool tips of the port box, COM1 onwards.
        PortLookup ports;
        ports.SetRoots(tree.dev(), tree.sys());
        // The entry at index 0 is COM1; the last entry is for COM5, one past the devices there
        // are.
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
        // The pid shown is the number at the end of the node's name.
        QCOMPARE(ports.ToolTip(tree.node("projector-4242")), tree.node("projector-4242") + ": virtual projector, pid 4242");
        QCOMPARE(ports.ToolTip(tree.node("pts7")), tree.node("pts7"));   // nothing known but the path

        // A target holds what is known of the port at this moment, so it can still be named and
        // looked for after the device has gone.
        const LinkTarget uno = ports.Target("COM2", "38400");
        QCOMPARE(uno.device, tree.node("ttyACM0"));
        QCOMPARE(uno.byId, tree.byId(kUno.byId));
        QCOMPARE(PortLookup::Connected(uno),
                 "Connected to COM2 (" + tree.node("ttyACM0") + ", Arduino Uno) at 38400 baud");
        // A port given by its path is not followed by the same path in brackets; a COM name is, as
        // above.
        QCOMPARE(PortLookup::Connected(ports.Target(tree.node("pts7"), "9600")),
                 "Connected to " + tree.node("pts7") + " at 9600 baud");
        QCOMPARE(PortLookup::Connected(ports.Target(tree.node("projector-4242"), "9600")),
                 "Connected to " + tree.node("projector-4242") + " (virtual projector, pid 4242) at 9600 baud");
        // COM5 stands for no device, and that alone decides the text: the error number is 0 here.
        QCOMPARE(ports.OpenFailure(ports.Target("COM5", "9600"), 1, 0), QStringLiteral("COM5: no such port"));
    }

    void openFailureTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("text");
        const QString port = QStringLiteral("COM1 (/dev/ttyUSB0)");
        // Under code 1 the error number picks the text. ENOENT and ENXIO read the same to the
        // user, and so do EWOULDBLOCK and EBUSY further down.
        QTest::newRow("missing") << 1 << ENOENT << "" << port + ": no such port";
        QTest::newRow("no uart") << 1 << ENXIO << "" << port + ": no such port";
        QTest::newRow("no permission")
            << 1 << EACCES << "dialout"
            << port + ": Permission denied — add yourself to the group dialout and log in again";
        // An empty group drops the advice and leaves the bare reason.
        QTest::newRow("no group would help") << 1 << EACCES << "" << port + ": Permission denied";
        QTest::newRow("flock held") << 1 << EWOULDBLOCK << "" << port + " is in use by another program";
        QTest::newRow("exclusive tty") << 1 << EBUSY << "" << port + " is in use by another program";
        // The speed could not be read as a number, so the text quotes what was typed and no error
        // number is needed.
        QTest::newRow("speed text") << 5 << 0 << "" << port + ": \"fast\" is not a baud rate";
        QTest::newRow("speed refused") << 6 << EINVAL << "" << port + ": the driver refused fast baud";
        // The expected words are asked of strerror, since they depend on the C library and the
        // locale.
        QTest::newRow("other") << 4 << EIO << "" << port + ": " + QString::fromLocal8Bit(strerror(EIO));
    }
    void openFailureTexts()
    {
        QFETCH(int, code);
        QFETCH(int, error);
        QFETCH(QString, group);
        QFETCH(QString, text);
        // "fast" is passed for all rows but may appear only in the two about the speed; the group
        // likewise shows only where permission was denied.
        QCOMPARE(OpenFailureText("COM1 (/dev/ttyUSB0)", code, error, "fast", group), text);
    }

    // Re-plugged, an adapter may get another ttyUSB number; its by-id name
    // stays, and a stranger on its old number is not taken for it.
    void watchFollowsTheAdapter()
    {
        DeviceTree tree;
        tree.addUsb(kFtdi);
        qint64 now = 5000;
        // The clock is captured by reference, so adding to `now` is all it takes to let time pass
        // for the watch.
        LinkWatch watch([&now] { return now; });
        PortLookup ports;
        ports.SetRoots(tree.dev(), tree.sys());
        // The target has to be taken while the adapter is still plugged in: that is when its by-id
        // name can be read.
        watch.Begin(ports.Target("COM1", "9600"), nullptr);
        tree.unplug("ttyUSB0", kFtdi.byId);
        now += 1000;
        // An empty string means nothing to reopen yet.
        QCOMPARE(watch.Look(), QString());
        tree.addUsb({"ttyUSB0", "Prolific", "USB-Serial", "067b", "2303", "usb-Prolific_USB-Serial-if00-port0"});
        now += 1000;
        // ttyUSB0 exists again, but the by-id link of the lost adapter does not, and the link is
        // what counts.
        QCOMPARE(watch.Look(), QString());
        tree.addUsb({"ttyUSB1", "FTDI", "FT232R USB UART", "0403", "6001", kFtdi.byId});
        now += 1000;
        // The link now leads to ttyUSB1, and the answer is that node, ready to open.
        QCOMPARE(watch.Look(), tree.node("ttyUSB1"));
        QVERIFY(watch.IsWaiting());   // until the caller has it open
        // Finding the device does not end the watch, Cancel does; after it Look stays empty
        // although the adapter is there.
        watch.Cancel();
        QCOMPARE(watch.Look(), QString());
    }

    // Without a by-id name the same path is what comes back; after a minute
    // the watch gives up.
    void watchByPathForAMinute()
    {
        DeviceTree tree;
        tree.addUart("ttyS1");
        qint64 now = 0;
        LinkWatch watch([&now] { return now; });
        PortLookup ports;
        ports.SetRoots(tree.dev(), tree.sys());
        // An on-board UART has no by-id link, so its path is the only thing to look for.
        watch.Begin(ports.Target("COM1", "9600"), nullptr);
        QCOMPARE(watch.Lost().device, tree.node("ttyS1"));
        tree.removeNode("ttyS1");
        now = 59000;
        QCOMPARE(watch.Look(), QString());
        tree.addUart("ttyS1");
        // Exactly 60 seconds after Begin still counts.
        now = 60000;
        QCOMPARE(watch.Look(), tree.node("ttyS1"));
        // One millisecond later the watch ends itself, although the node is present and was found
        // just before.
        now = 60001;
        QCOMPARE(watch.Look(), QString());
        QVERIFY(!watch.IsWaiting());
    }

    // The virtual projector restarted is a new process with a new announced
    // name: while COM1 still stands for a projector, the watch takes it;
    // a lost adapter is not swapped for a projector on its COM number.
    void watchTakesARestartedProjector()
    {
        QTemporaryDir runtime;
        // Kept so that later tests see the setting as it was; a null value means it was not set at
        // all.
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Must come before AnnounceFolder, so that the projectors are announced in the temporary
        // folder and not in the user's own.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString folder = AnnounceFolder();
        QVERIFY(PrepareAnnounceFolder(folder, nullptr));
        DeviceTree tree;   // no serial ports: the first projector is COM1
        PortLookup ports;
        ports.SetRoots(tree.dev(), tree.sys());
        // Tells the watch what a port name stands for at the time of each look. It holds a
        // reference to `ports`, which must outlive the watches; only the device is used, so no
        // speed is given.
        const LinkWatch::Resolve resolve = [&ports](const QString &port) { return ports.Target(port, QString()).device; };

        // Held by pointer so that process and terminal can be ended in the middle of the test.
        auto first = std::make_unique<LiveChild>();
        auto firstPty = std::make_unique<Pty>();
        QVERIFY(AnnounceProjector(folder, first->pid, firstPty->path(), nullptr));
        const LinkTarget target = ports.Target("COM1", "38400");
        // The link carries the pid in its name, so a restarted projector can never come back under
        // the same path while the pids differ.
        QCOMPARE(target.device, AnnounceLinkPath(folder, first->pid));

        qint64 now = 0;
        LinkWatch watch([&now] { return now; });
        watch.Begin(target, nullptr, resolve);
        first.reset();     // the projector is killed; its link stays behind
        firstPty.reset();
        now += 1000;
        // A link whose process is dead is not taken for the projector's return.
        QCOMPARE(watch.Look(), QString());

        LiveChild second;
        Pty secondPty;
        QVERIFY(AnnounceProjector(folder, second.pid, secondPty.path(), nullptr));
        now += 1000;
        // The path differs from the lost one; it is accepted because COM1 resolves to it and the
        // lost device was a projector too.
        QCOMPARE(watch.Look(), AnnounceLinkPath(folder, second.pid));

        // An adapter lost from COM1: a projector there now is not it.
        tree.addUsb(kFtdi);
        // With the adapter plugged in COM1 means the adapter, since serial ports are numbered
        // before projectors.
        LinkWatch adapterWatch([&now] { return now; });
        adapterWatch.Begin(ports.Target("COM1", "38400"), nullptr, resolve);
        tree.unplug("ttyUSB0", kFtdi.byId);
        // Makes sure that COM1 really leads to the running projector again; otherwise the empty
        // answer below would prove nothing.
        QCOMPARE(ports.Target("COM1", "38400").device, AnnounceLinkPath(folder, second.pid));
        now += 1000;
        QCOMPARE(adapterWatch.Look(), QString());

        // An unset variable has to be removed again, as an empty one is not the same thing.
        if (savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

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
