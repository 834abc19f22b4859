// The virtual projector's parts: the stream decoder, the announcement folder
// and its COM numbering, line settings, pacing, and the window fed through a
// real pseudo-terminal.

#include "ChildSupport.h"
#include "PtySupport.h"
#include "RealTime.h"
#include "TestSupport.h"

#include "simulator/LinePacer.h"
#include "simulator/LineSettings.h"
#include "simulator/ProjectorLink.h"
#include "simulator/ProjectorWindow.h"
#include "projector/PortNames.h"
#include "projector/ProjectorAnnounce.h"
#include "base/Protocol.h"
#include "projector/SerialPort.h"
#include "base/StreamDecoder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

using namespace lumiplex_test;

static QByteArray frameBytes(const QByteArray &data13)
{
    return QByteArray("\x11") + data13 + QByteArray("\x99");
}

static QString frameText(const QByteArray &data13)
{
    return QStringLiteral("F") + QString::fromLatin1(data13.toHex());
}

static pid_t deadPid()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

static void setLinkTime(const QString &link, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(link).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

static double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class ProjectorTest : public QObject
{
    Q_OBJECT

private slots:
    void decoder_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");
        const QByteArray plain = QByteArray::fromHex("0102030405060708090a0b0c0d");
        // Start, end and tick bytes inside the data are data.
        const QByteArray tricky = QByteArray::fromHex("11996478119964786478ff0011");
        const QByteArray zeros(13, '\0');
        QTest::newRow("tick") << QByteArray("dx") << QStringList{"dx"};
        QTest::newRow("frame") << frameBytes(plain) << QStringList{frameText(plain)};
        QTest::newRow("marker bytes inside the data") << frameBytes(tricky) << QStringList{frameText(tricky)};
        QTest::newRow("back to back") << QByteArray("dx") + frameBytes(tricky) + frameBytes(plain) + "dxdx"
                                      << QStringList{"dx", frameText(tricky), frameText(plain), "dx", "dx"};
        QTest::newRow("garbage between messages")
            << QByteArray("dx") + QByteArray::fromHex("00ff41997864") + frameBytes(plain)
            << QStringList{"dx", "?bad", "?bad", "?bad", "?bad", "?bad", "?bad", frameText(plain)};
        QTest::newRow("lone tick byte before a tick") << QByteArray("ddx") << QStringList{"?bad", "dx"};
        // The start byte's 14th byte is not the end byte: the bytes after it
        // are read afresh.
        QTest::newRow("bad end byte") << QByteArray("\x11") + zeros + QByteArray("\x00", 1) + "dx"
                                      << (QStringList{"?malformed"} + QStringList(14, "?bad") + QStringList{"dx"});
        QTest::newRow("stray start byte before a frame")
            << QByteArray("\x11") + frameBytes(plain) << QStringList{"?malformed", frameText(plain)};
        QTest::newRow("stray start byte before ticks")
            << QByteArray("\x11") + "dxdx" + frameBytes(plain) << QStringList{"?malformed", "dx", "dx", frameText(plain)};
        QTest::newRow("cut frame") << frameBytes(plain).left(9) << QStringList{"?cut"};
        QTest::newRow("cut tick") << QByteArray("dxd") << QStringList{"dx", "?cut"};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void decoder()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        QCOMPARE(messages(stream), expected);
        // Split in two at every offset, and byte by byte: the same messages.
        for (int at = 0; at <= stream.size(); ++at)
            QCOMPARE(messages({stream.left(at), stream.mid(at)}), expected);
        QList<QByteArray> bytes;
        for (char c : stream)
            bytes << QByteArray(1, c);
        QCOMPARE(messages(bytes), expected);
    }

    void unpackIsPackReversed()
    {
        QRandomGenerator random(7);
        for (int round = 0; round < 200; ++round) {
            LinePattern pattern{};
            for (auto &cell : pattern)
                cell = static_cast<unsigned char>(random.bounded(2));
            QVERIFY(UnpackLineFrame(PackLineFrame(pattern).data() + 1) == pattern);
        }
        // Bits past cell 99 carry nothing.
        std::uint8_t data[13] = {};
        data[12] = 0xF0;
        QVERIFY(UnpackLineFrame(data) == LinePattern{});
    }

    void folderRules_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing: made private") << "missing" << true << "";
        QTest::newRow("private") << "0700" << true << "";
        QTest::newRow("open to all") << "0777" << false << "open to other users (mode 0777)";
        QTest::newRow("readable by the group") << "0750" << false << "open to other users (mode 0750)";
        QTest::newRow("a symlink to a private folder") << "symlink" << false << "is not a folder";
        QTest::newRow("a file") << "file" << false << "is not a folder";
        QTest::newRow("another user's") << "other user" << false << "belongs to another user";
    }
    void folderRules()
    {
        QFETCH(QString, setup);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QTemporaryDir root;
        const QString folder = root.filePath("lumiplex");
        const QByteArray path = QFile::encodeName(folder);
        if (setup == "0700" || setup == "0777" || setup == "0750" || setup == "other user") {
            QCOMPARE(mkdir(path.constData(), 0700), 0);
            QCOMPARE(chmod(path.constData(), setup == "other user" ? 0700 : setup.toUInt(nullptr, 8)), 0);
        }
        if (setup == "other user") {
            if (geteuid() != 0)
                QSKIP("only root can give a folder away");
            QCOMPARE(chown(path.constData(), 65534, 65534), 0);
        }
        if (setup == "symlink") {
            QVERIFY(QDir().mkpath(root.filePath("elsewhere")));
            QCOMPARE(chmod(QFile::encodeName(root.filePath("elsewhere")).constData(), 0700), 0);
            QVERIFY(QFile::link(root.filePath("elsewhere"), folder));
        }
        if (setup == "file") {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QString error;
        QCOMPARE(PrepareAnnounceFolder(folder, &error), accepted);
        QVERIFY2(error.contains(message), qPrintable(error));
        if (accepted) {
            struct stat st {};
            QCOMPARE(lstat(path.constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QCOMPARE(st.st_uid, geteuid());
        }
        // Links in a refused folder are never offered as ports.
        Pty pty;
        symlink(QFile::encodeName(pty.path()).constData(),
                QFile::encodeName(AnnounceLinkPath(folder, getpid())).constData());
        QCOMPARE(ListAnnouncedProjectors(folder).isEmpty(), !accepted);
    }

    void announceFolderFromEnvironment()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", "/run/user/1234");
        QCOMPARE(AnnounceFolder(), QStringLiteral("/run/user/1234/lumiplex"));
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(AnnounceFolder(), QStringLiteral("/tmp/lumiplex-%1").arg(geteuid()));
        qputenv("XDG_RUNTIME_DIR", "relative/dir");
        QCOMPARE(AnnounceFolder(), QStringLiteral("/tmp/lumiplex-%1").arg(geteuid()));
        if (saved.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved);
    }

    // Real ports first, then live projectors, oldest first; a dead
    // projector's link is skipped and removed.
    void comNumbersWithProjectors()
    {
        QTemporaryDir root;
        const QString dev = root.filePath("dev");
        const QString sys = root.filePath("sys");
        const QString folder = root.filePath("lumiplex");
        QVERIFY(PrepareAnnounceFolder(folder, nullptr));
        auto touch = [](const QString &path, const QByteArray &content = QByteArray()) {
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        touch(dev + "/ttyS1");
        touch(sys + "/class/tty/ttyS1/type", "4\n");
        touch(dev + "/ttyUSB0");

        LiveChild older;
        Pty olderPty, newerPty, stalePty;
        QVERIFY(older.pid > 0);
        // The newer projector has the lower pid: order goes by announcement.
        QVERIFY(AnnounceProjector(folder, older.pid, olderPty.path(), nullptr));
        QVERIFY(AnnounceProjector(folder, 1, newerPty.path(), nullptr));
        const pid_t dead = deadPid();
        QVERIFY(AnnounceProjector(folder, dead, stalePty.path(), nullptr));
        setLinkTime(AnnounceLinkPath(folder, older.pid), 1000);
        setLinkTime(AnnounceLinkPath(folder, 1), 2000);
        setLinkTime(AnnounceLinkPath(folder, dead), 500);
        // Not projectors: a live pid whose link is no device, odd names.
        touch(root.filePath("plain"));
        QVERIFY(QFile::link(root.filePath("plain"), AnnounceLinkPath(folder, getpid())));
        QVERIFY(QFile::link(olderPty.path(), folder + "/projector-0"));
        QVERIFY(QFile::link(olderPty.path(), folder + "/projector-x1"));

        const QString olderLink = AnnounceLinkPath(folder, older.pid);
        const QString newerLink = AnnounceLinkPath(folder, 1);
        const QStringList expected{dev + "/ttyS1", dev + "/ttyUSB0", olderLink, newerLink};
        QCOMPARE(ListSerialDevices(dev, sys, folder), expected);
        QVERIFY(!QFileInfo(AnnounceLinkPath(folder, dead)).isSymLink());   // the stale link went
        QCOMPARE(ResolvePortName("COM3", dev, sys, folder), olderLink);
        QCOMPARE(ResolvePortName("COM4", dev, sys, folder), newerLink);
        QCOMPARE(ResolvePortName("COM5", dev, sys, folder), QString());
        QCOMPARE(AnnouncedProjectorPid(newerLink), qint64(1));
        QCOMPARE(AnnouncedProjectorPid(dev + "/ttyS1"), qint64(0));

        // COM3 opens the older projector's pty, through its link.
        SerialPort port;
        QCOMPARE(port.Open(olderLink, QStringLiteral("38400")), OpenResult::Opened);
        QVERIFY(port.Write(TickMessage.data(), 2));
        QCOMPARE(olderPty.readBytes(2), QByteArray("dx"));
        QCOMPARE(newerPty.drain(), QByteArray());

        WithdrawProjector(olderLink);
        QCOMPARE(ListSerialDevices(dev, sys, folder), (QStringList{dev + "/ttyS1", dev + "/ttyUSB0", newerLink}));
    }

    void lineSettings_data()
    {
        QTest::addColumn<unsigned>("iflag");
        QTest::addColumn<unsigned>("oflag");
        QTest::addColumn<unsigned>("cflag");
        QTest::addColumn<unsigned>("lflag");
        QTest::addColumn<unsigned>("speed");
        QTest::addColumn<QString>("described");
        QTest::addColumn<QString>("problems");
        const unsigned plain = CS8 | CREAD | CLOCAL;
        QTest::newRow("8N1 raw") << 0u << 0u << plain << 0u << 38400u << "38400 8N1 raw" << "";
        QTest::newRow("other speed") << 0u << 0u << plain << 0u << 28800u << "28800 8N1 raw" << "speed is not 38400";
        QTest::newRow("7E2") << 0u << 0u << unsigned(CS7 | PARENB | CSTOPB) << 0u << 38400u << "38400 7E2 raw"
                             << "not 8N1";
        QTest::newRow("8O1") << 0u << 0u << unsigned(CS8 | PARENB | PARODD) << 0u << 38400u << "38400 8O1 raw"
                             << "not 8N1";
        QTest::newRow("mark parity") << 0u << 0u << unsigned(CS8 | PARENB | PARODD | CMSPAR) << 0u << 38400u
                                     << "38400 8M1 raw" << "not 8N1";
        QTest::newRow("5 bits, cooked") << 0u << 0u << unsigned(CS5) << unsigned(ICANON | ECHO) << 9600u
                                        << "9600 5N1 not raw" << "speed is not 38400, not 8N1, not raw";
        // Windows under Wine ignores breaks and leaves flags that act only
        // with others it clears: no byte is touched.
        QTest::newRow("as Wine sets it") << unsigned(IGNBRK) << unsigned(ONLCR) << plain
                                         << unsigned(ECHOE | ECHOK | NOFLSH) << 38400u << "38400 8N1 raw" << "";
        QTest::newRow("CR read as LF") << unsigned(ICRNL) << 0u << plain << 0u << 38400u << "38400 8N1 not raw"
                                       << "not raw";
        QTest::newRow("a break interrupts") << unsigned(BRKINT) << 0u << plain << 0u << 38400u << "38400 8N1 not raw"
                                            << "not raw";
        QTest::newRow("output processed") << 0u << unsigned(OPOST | ONLCR) << plain << 0u << 38400u
                                          << "38400 8N1 not raw" << "not raw";
    }
    void lineSettings()
    {
        QFETCH(unsigned, iflag);
        QFETCH(unsigned, oflag);
        QFETCH(unsigned, cflag);
        QFETCH(unsigned, lflag);
        QFETCH(unsigned, speed);
        QFETCH(QString, described);
        QFETCH(QString, problems);
        const LineSettings line = LineSettingsFromTermios(iflag, oflag, cflag, lflag, speed);
        QCOMPARE(DescribeLine(line), described);
        QCOMPARE(LineProblems(line, 38400), problems);
    }

    // The projector reads the settings at the pty's master: what the sender
    // set on the slave. (A pty keeps 8 bits without parity whatever is asked.)
    void lineSettingsSeenAtTheMaster()
    {
        int master = -1, slave = -1;
        QCOMPARE(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        char name[128] = {};
        QCOMPARE(ptsname_r(master, name, sizeof name), 0);
        {
            SerialPort port;
            QCOMPARE(port.Open(QString::fromLocal8Bit(name), QStringLiteral("28800")), OpenResult::Opened);
            LineSettings line;
            QVERIFY(ReadLineSettings(master, &line));
            QCOMPARE(DescribeLine(line), QStringLiteral("28800 8N1 raw"));
            termios tio{};
            QCOMPARE(tcgetattr(slave, &tio), 0);
            tio.c_cflag |= CSTOPB;
            tio.c_lflag |= ICANON;
            QCOMPARE(tcsetattr(slave, TCSANOW, &tio), 0);
            QVERIFY(ReadLineSettings(master, &line));
            QCOMPARE(DescribeLine(line), QStringLiteral("28800 8N2 not raw"));
        }
        ::close(slave);
        ::close(master);
    }

    // A standard rate is set by its termios code, which every reader of the
    // line understands (Wine's serial driver refuses a line at a custom
    // speed); only other rates are set as a custom speed. So for the virtual
    // projector's own line and for Lumiplex's port.
    void standardSpeedsByTheirCode_data()
    {
        QTest::addColumn<unsigned>("baud");
        QTest::addColumn<unsigned>("code");   // what cfgetospeed reads
        QTest::newRow("38400") << 38400u << unsigned(B38400);
        QTest::newRow("9600") << 9600u << unsigned(B9600);
        QTest::newRow("115200") << 115200u << unsigned(B115200);
        // BOTHER, the kernel's code for a custom speed (not in glibc's termios).
        QTest::newRow("28800, not standard") << 28800u << 0010000u;
        QTest::newRow("14400, not standard") << 14400u << 0010000u;
    }
    void standardSpeedsByTheirCode()
    {
        QFETCH(unsigned, baud);
        QFETCH(unsigned, code);
        QTemporaryDir root;
        ProjectorLink::Options options;
        options.announceFolder = root.filePath("lumiplex");
        options.baud = baud;
        ProjectorLink link(options);
        QString error;
        QCOMPARE(link.Start(&error), ProjectorLink::Started);
        const int fd = ::open(QFile::encodeName(link.PortPath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        termios tio{};
        QCOMPARE(tcgetattr(fd, &tio), 0);
        QCOMPARE(unsigned(cfgetospeed(&tio)), code);
        LineSettings line;
        QVERIFY(ReadLineSettings(fd, &line));
        QCOMPARE(line.baud, baud);
        ::close(fd);
        link.Stop();

        // Lumiplex's own port, opened at that speed.
        Pty pty;
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QString::number(baud)), OpenResult::Opened);
        QCOMPARE(tcgetattr(pty.slave(), &tio), 0);
        QCOMPARE(unsigned(cfgetospeed(&tio)), code);
        QVERIFY(ReadLineSettings(pty.slave(), &line));
        QCOMPARE(line.baud, baud);
    }

    // However the reads fall, no more bytes are handed out than the line
    // carries, plus the small burst it allows after a pause.
    void pacerKeepsToTheLine_data()
    {
        QTest::addColumn<unsigned>("baud");
        QTest::addColumn<double>("stepMs");
        QTest::newRow("9600, every ms") << 9600u << 1.0;
        QTest::newRow("9600, every 37 ms") << 9600u << 37.0;
        QTest::newRow("115200, every 0.3 ms") << 115200u << 0.3;
        QTest::newRow("1000000, every 20 ms") << 1000000u << 20.0;
    }
    void pacerKeepsToTheLine()
    {
        QFETCH(unsigned, baud);
        QFETCH(double, stepMs);
        LinePacer pacer;
        pacer.SetBaud(baud);
        const double perMs = baud / 10000.0;
        // A sender with bytes always waiting.
        double taken = 0;
        for (double t = 0; t <= 2000; t += stepMs) {
            const std::size_t n = pacer.Allowance(t);
            pacer.Take(n, false);
            taken += static_cast<double>(n);
            QVERIFY2(taken <= perMs * t + LinePacer::kFifoBytes + 1,
                     qPrintable(QString("%1 bytes at %2 ms").arg(taken).arg(t)));
        }
        // The line is used to the full, late wake-ups or not.
        QVERIFY2(taken >= perMs * 2000 - perMs * stepMs - 2, qPrintable(QString::number(taken)));
        // After the reader drained it, an idle line hands out no more than a
        // FIFO's worth at once, however long the pause.
        pacer.Take(0, true);
        QCOMPARE(pacer.Allowance(60000), std::size_t(LinePacer::kFifoBytes));
    }

    void watchdogAndRates()
    {
        ProjectorStats stats;
        QVERIFY(stats.Silent(0));
        for (int i = 0; i < 100; ++i)
            stats.AddTick(10.0 * i);          // 0 .. 990 ms
        for (int i = 0; i < 30; ++i)
            stats.AddFrame(LinePattern{}, 33.0 * i + (i % 2));
        QVERIFY(!stats.Silent(1030));
        QVERIFY(stats.Silent(1041));
        QCOMPARE(stats.TicksPerSecond(995), 100.0);
        QCOMPARE(stats.FramesPerSecond(1000), 30.0);
        const ProjectorStats::Intervals gaps = stats.FrameIntervals(1000);
        QCOMPARE(gaps.count, 29);
        QVERIFY(gaps.p50 >= 32 && gaps.p50 <= 34);
        QCOMPARE(gaps.p99, 34.0);
        QCOMPARE(stats.Trace().size(), std::size_t(30));
    }

    // The window fed through its own pty as Lumiplex feeds it: what the user
    // sees while connected, after the sender went away, and on a second
    // connection.
    void windowShowsTheLink()
    {
        QTemporaryDir root;
        ProjectorLink::Options options;
        options.announceFolder = root.filePath("lumiplex");
        ProjectorLink link(options);
        QString error;
        QCOMPARE(link.Start(&error), ProjectorLink::Started);
        QVERIFY(QFileInfo(link.LinkPath()).isSymLink());
        ProjectorWindow window(link);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto text = [&](const char *name) { return widget<QLabel>(window, name)->text(); };
        QCOMPARE(text("LabelState"), QStringLiteral("waiting"));
        QVERIFY(text("LabelPort").startsWith(link.PortPath() + " as "));

        for (int connection = 0; connection < 2; ++connection) {
            SerialPort port;
            QCOMPARE(port.Open(link.LinkPath(), connection == 0 ? "38400" : "9600"), OpenResult::Opened);
            LinePattern cells{};
            cells[connection] = 1;
            const LineFrame frame = PackLineFrame(cells);
            QVERIFY(port.Write(frame.data(), kLineFrameSize));
            QTRY_COMPARE(text("LabelState"), QStringLiteral("connected"));
            for (int i = 0; i < 8; ++i) {
                QVERIFY(port.Write(TickMessage.data(), 2));
                QTest::qWait(10);
            }
            QTRY_COMPARE(text("LabelWatchdog"), QStringLiteral("ticking"));
            QTRY_COMPARE(link.Stats().Frames(), std::uint64_t(connection + 1));
            QCOMPARE(text("LabelLine"), connection == 0 ? QStringLiteral("38400 8N1 raw")
                                                        : QStringLiteral("9600 8N1 raw \u2014 speed is not 38400"));
            // The newest trace row is this frame: only cell `connection` red.
            window.Refresh();
            const QImage trace = widget<QWidget>(window, "Trace")->grab().toImage();
            const int cellWidth = trace.width() / 100;
            const int y = trace.height() - 1;
            for (int cell = 0; cell < 3; ++cell) {
                const QColor c = trace.pixelColor(cell * trace.width() / 100 + cellWidth / 2, y);
                QCOMPARE(c.red() > 200 && c.green() < 80, cell == connection);
            }
            QTRY_COMPARE_WITH_TIMEOUT(text("LabelWatchdog"), QStringLiteral("silent"), 500);
            port.Close();
            QTRY_COMPARE(text("LabelState"), QStringLiteral("waiting"));
        }
        QCOMPARE(text("LabelErrors"), QStringLiteral("0 bad bytes \u00b7 0 malformed frames"));

        const QString linkPath = link.LinkPath();
        link.Stop();
        QVERIFY(!QFileInfo::exists(linkPath) && !QFileInfo(linkPath).isSymLink());
    }

    // After a sender went away nobody holds the pty: the projector waits
    // without spinning on the hang-up (that would take a whole core).
    void waitsWithoutSpinning()
    {
        REAL_TIME_CHECK();
        QTemporaryDir root;
        ProjectorLink::Options options;
        options.announceFolder = root.filePath("lumiplex");
        ProjectorLink link(options);
        QString error;
        QCOMPARE(link.Start(&error), ProjectorLink::Started);
        {
            SerialPort port;
            QCOMPARE(port.Open(link.LinkPath(), QStringLiteral("38400")), OpenResult::Opened);
            QVERIFY(port.Write(TickMessage.data(), 2));
            QTRY_VERIFY(link.Connected());
        }
        QTRY_VERIFY(!link.Connected());
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(500);
        const double share = (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
        QVERIFY2(share < 0.5, qPrintable(QString::number(share)));
        link.Stop();
    }
};

QTEST_MAIN(ProjectorTest)
#include "tst_projector.moc"
