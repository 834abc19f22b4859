// The serial layer against real pseudo-terminals, and the bytes of the two
// projector messages.

#include "PtySupport.h"

#include "projector/LinkWriter.h"
#include "projector/PortNames.h"
#include "base/Protocol.h"
#include "projector/SerialPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#ifndef _WIN32
#include <asm/ioctls.h>
#include <sys/file.h>
#include <termios.h>
#endif

using namespace lumiplex_test;

Q_DECLARE_METATYPE(LinePattern)

#ifndef _WIN32
// The speed the tty reports, read through the kernel's termios2, which
// <termios.h> does not declare (non-standard rates need it).
struct termios2
{
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};

static unsigned reportedSpeed(int fd)
{
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return t.c_ospeed == t.c_ispeed ? t.c_ospeed : 0;
}
#endif

static LinePattern patternWith(std::initializer_list<int> lit)
{
    LinePattern p{};
    for (int cell : lit)
        p[cell] = 1;
    return p;
}

class SerialPortTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

private slots:
    // Virtual projectors running on this machine would count as ports.
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path())); }

    void framesOnTheWire_data()
    {
        QTest::addColumn<LinePattern>("pattern");
        QTest::addColumn<QByteArray>("frame");
        const QByteArray zeros(13, '\0');
        auto frame = [](QByteArray data) { return QByteArray("\x11") + data + QByteArray("\x99"); };
        auto with = [&](int byte, char value) {
            QByteArray d = zeros;
            d[byte] = value;
            return frame(d);
        };
        LinePattern all{};
        all.fill(1);
        QTest::newRow("all dark") << LinePattern{} << frame(zeros);
        QTest::newRow("all lit") << all << frame(QByteArray(12, '\xff') + '\x0f');
        QTest::newRow("cell 0") << patternWith({0}) << with(0, '\x01');
        QTest::newRow("cell 7") << patternWith({7}) << with(0, '\x80');
        QTest::newRow("cell 8") << patternWith({8}) << with(1, '\x01');
        QTest::newRow("cell 99") << patternWith({99}) << with(12, '\x08');
        QTest::newRow("0x55") << patternWith({0, 2, 4, 6}) << with(0, '\x55');
    }
    void framesOnTheWire()
    {
        QFETCH(LinePattern, pattern);
        QFETCH(QByteArray, frame);
        const LineFrame packed = PackLineFrame(pattern);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(packed.data()), kLineFrameSize), frame);
        Pty pty;
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QStringLiteral("115200")), OpenResult::Opened);
        QVERIFY(port.Write(packed.data(), kLineFrameSize));
        QCOMPARE(pty.readBytes(15), frame);
    }

    void tickMessage()
    {
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(TickMessage.data()), 2), QByteArray("dx"));
    }

    // Raw mode: no byte is translated, swallowed or taken for flow control.
    void rawBytesArriveUnchanged()
    {
        Pty pty;
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QStringLiteral("9600")), OpenResult::Opened);
        const QByteArray bytes("\x00\x0a\x0d\x11\x13\xff\x0d\x0a\x03\x04\x1a\x7f", 12);
        QVERIFY(port.Write(bytes.constData(), bytes.size()));
        QCOMPARE(pty.readBytes(bytes.size()), bytes);
#ifdef _WIN32
        // As the far end sees the line: speed, 8N1, raw (no flow control either).
        QCOMPARE(pty.line(), QStringLiteral("9600 8 N 1 raw"));
#else
        termios tio{};
        QCOMPARE(tcgetattr(pty.slave(), &tio), 0);
        QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR), tcflag_t(0));
        QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
        QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
#endif
    }

    void everySpeedExactly_data()
    {
        QTest::addColumn<QString>("baud");
        for (const char *b : {"300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "25600", "28800",
                              "38400", "56000", "57600", "115200", "128000"})
            QTest::newRow(b) << QString::fromLatin1(b);
    }
    void everySpeedExactly()
    {
        QFETCH(QString, baud);
        Pty pty;
        SerialPort port;
#ifdef _WIN32
        QCOMPARE(port.Open(pty.path(), baud), OpenResult::Opened);
        QVERIFY(port.IsOpen());
        const QString speed = pty.line().section(u' ', 0, 0);
        // Speeds a Linux tty has a code for, the only ones Wine passes on.
        const QStringList termiosRates{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600",
                                       "115200"};
        if (speed != baud && UnderWine() && !termiosRates.contains(baud))
            QSKIP("Wine's serial driver sets the standard speeds only, and leaves the line as it was for others");
        QCOMPARE(speed, baud);
#else
        QCOMPARE(port.Open(pty.path(), baud), OpenResult::Opened);
        QVERIFY(port.IsOpen());
        QCOMPARE(reportedSpeed(pty.slave()), baud.toUInt());
#endif
    }

    void refusedOpens_data()
    {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<OpenResult>("code");
        QTest::addColumn<int>("error");
        const OpenResult speed = OpenResult::SpeedRefused, device = OpenResult::DeviceFailed;
        QTest::newRow("empty speed") << "" << speed << 0;
        QTest::newRow("letters") << "fast" << speed << 0;
        QTest::newRow("zero") << "0" << speed << 0;
        QTest::newRow("negative") << "-9600" << speed << 0;
        QTest::newRow("space") << " 9600" << speed << 0;
        QTest::newRow("letter O for zero") << "96O0" << speed << 0;
        QTest::newRow("too large") << "99999999999" << speed << 0;
        QTest::newRow("missing device") << "9600" << device << ENOENT;
        QTest::newRow("no such COM port") << "9600" << device << ENOENT;
    }
    void refusedOpens()
    {
        QFETCH(QString, baud);
        QFETCH(OpenResult, code);
        QFETCH(int, error);
        Pty pty;
        SerialPort port;
        QString name = pty.path();
        if (QTest::currentDataTag() == QLatin1String("missing device"))
#ifdef _WIN32
            name = QStringLiteral("COM99");   // ERROR_FILE_NOT_FOUND, the same 2 as ENOENT
#else
            name = QStringLiteral("/nonexistent/ttyLumiplex");
#endif
        if (QTest::currentDataTag() == QLatin1String("no such COM port"))
            name = QStringLiteral("COM9999");
        QCOMPARE(port.Open(name, baud), code);
        QVERIFY(!port.IsOpen());
        QCOMPARE(port.LastError(), error);
        // The device was released: it opens at once with a good speed.
        if (code == OpenResult::SpeedRefused) {
            QCOMPARE(port.Open(name, QStringLiteral("9600")), OpenResult::Opened);
            port.Close();
        }
    }

    void portHeldByAnotherProgram()
    {
#ifdef _WIN32
        if (UnderWine())
            QSKIP("Wine lets a second program open a COM port that one holds; Windows does not");
        Pty pty;
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QStringLiteral("9600")), OpenResult::Opened);
        SerialPort second;
        QCOMPARE(second.Open(pty.path(), QStringLiteral("9600")), OpenResult::DeviceFailed);
        QCOMPARE(second.LastError(), int(ERROR_ACCESS_DENIED));
        port.Close();
        QCOMPARE(second.Open(pty.path(), QStringLiteral("9600")), OpenResult::Opened);
#else
        Pty pty;
        const int other = ::open(QFile::encodeName(pty.path()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(other >= 0);
        QCOMPARE(flock(other, LOCK_EX | LOCK_NB), 0);
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QStringLiteral("9600")), OpenResult::DeviceFailed);
        QCOMPARE(port.LastError(), EWOULDBLOCK);
        ::close(other);
        QCOMPARE(port.Open(pty.path(), QStringLiteral("9600")), OpenResult::Opened);
        // And while we hold it, nobody else can.
        SerialPort second;
        QCOMPARE(second.Open(pty.path(), QStringLiteral("9600")), OpenResult::DeviceFailed);
        port.Close();
        QVERIFY(!port.IsOpen());
        QCOMPARE(second.Open(pty.path(), QStringLiteral("9600")), OpenResult::Opened);
#endif
    }

    // A device that stops taking bytes: the write gives up at its deadline.
    void stalledPortTimesOut()
    {
        Pty pty;
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QStringLiteral("38400")), OpenResult::Opened);
        QVERIFY(pty.suspendOutput(true));
        QElapsedTimer t;
        t.start();
        QVERIFY(!port.Write(TickMessage.data(), 2));
        QVERIFY(!port.Gone());   // only slow: the projector may still come round
        const qint64 took = t.elapsed();
        QVERIFY2(took >= WriteDeadlineMs(2, 38400) - 5 && took < 2000, qPrintable(QString::number(took)));
        QVERIFY(pty.suspendOutput(false));
        pty.drain();
        QVERIFY(port.Write(TickMessage.data(), 2));
        QCOMPARE(pty.readBytes(2), QByteArray("dx"));
    }

    void vanishedDeviceFailsAtOnce()
    {
        Pty pty;
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QStringLiteral("9600")), OpenResult::Opened);
        pty.closeMaster();
        QElapsedTimer t;
        t.start();
        QVERIFY(!port.Write(TickMessage.data(), 2));
        QVERIFY(t.elapsed() < 100);
        QVERIFY(port.Gone());
        QVERIFY(port.IsOpen());   // the caller decides; the port stays open
        port.Close();
        QVERIFY(!port.Gone());
        // A fresh device on the same object starts out alive.
        Pty other;
        QCOMPARE(port.Open(other.path(), QStringLiteral("9600")), OpenResult::Opened);
        QVERIFY(port.Write(TickMessage.data(), 2));
        QVERIFY(!port.Gone());
    }

    // The writer thread: whole messages in order, the last one sent by
    // Finish after everything else that was under way.
    void writerFinishesWithTheLastFrame()
    {
        Pty pty;
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QStringLiteral("9600")), OpenResult::Opened);
        LineSpeedReader far(pty, 9600);
        LinkWriter writer(port);
        writer.SendTick();
        for (int cell = 0; cell < 50; ++cell)
            writer.SendFrame(PackLineFrame(patternWith({cell})));
        QTest::qWait(100);
        writer.SendFrame(PackLineFrame(patternWith({99})));
        QVERIFY(writer.Finish(PackLineFrame(LinePattern{})));
        QCOMPARE(writer.Lost(), LinkWriter::Loss::None);
        port.CloseDrained();
        const QStringList got = messages(far.settle(100));
        // The tick, the frames handed over before 49 others were pushed
        // (each replacing the one before), and the dark frame; cell 99's
        // was thrown away by Finish unless it had started.
        QVERIFY2(got.size() >= 3 && got.size() <= 5, qPrintable(got.join(' ')));
        QCOMPARE(got.first(), QStringLiteral("dx"));
        QCOMPARE(got.last(), QStringLiteral("F") + QString(26, u'0'));
        QCOMPARE(got.filter(QRegularExpression(QStringLiteral("^\\?"))), QStringList());
    }

    // A line that takes nothing for longer than a write may take is lost,
    // and so is a device that went away; Finish then gives up at once.
    void writerFindsTheLinkLost_data()
    {
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("stalled") << false;
        QTest::newRow("gone") << true;
    }
    void writerFindsTheLinkLost()
    {
        QFETCH(bool, hangUp);
        Pty pty;
        SerialPort port;
        QCOMPARE(port.Open(pty.path(), QStringLiteral("38400")), OpenResult::Opened);
        LinkWriter writer(port);
        if (hangUp)
            pty.closeMaster();
        else
            QVERIFY(pty.suspendOutput(true));
        writer.SendTick();
        QTRY_COMPARE_WITH_TIMEOUT(writer.Lost(), hangUp ? LinkWriter::Loss::Gone : LinkWriter::Loss::Stalled, 2000);
        QVERIFY(!writer.Finish(PackLineFrame(LinePattern{})));
        if (!hangUp)
            QVERIFY(pty.suspendOutput(false));
    }

    void deadlines()
    {
        QCOMPARE(WriteDeadlineMs(2, 38400), 2 * 1 + 200);
        QCOMPARE(WriteDeadlineMs(15, 300), 2 * 500 + 200);
        QCOMPARE(WriteDeadlineMs(15, 115200), 2 * 2 + 200);
    }

    // "COMn" counts the machine's real serial ports; here on a made-up tree.
    void portNames()
    {
#ifdef _WIN32
        QSKIP("Port names map to /dev and sysfs on Linux; Windows opens COM names as they are");
#else
        QTemporaryDir root;
        const QString dev = root.filePath("dev");
        const QString sys = root.filePath("sys");
        QDir().mkpath(dev);
        auto touch = [](const QString &path, const QByteArray &content = QByteArray()) {
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        for (const char *name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyS3", "ttyUSB1", "ttyUSB0", "ttyACM0",
                                 "ttyACM", "tty1", "ttySX", "console"})
            touch(dev + "/" + name);
        touch(sys + "/class/tty/ttyS0/type", "0\n");     // placeholder
        touch(sys + "/class/tty/ttyS1/type", "4\n");     // a 16550A
        touch(sys + "/class/tty/ttyS2/type", "0\n");
        touch(sys + "/class/tty/ttyS10/type", "4\n");
        // ttyS3 has no type at all: not a port of the serial core.
        const QStringList expected = {dev + "/ttyS1", dev + "/ttyS10", dev + "/ttyACM0", dev + "/ttyUSB0",
                                      dev + "/ttyUSB1"};
        QCOMPARE(ListSerialDevices(dev, sys), expected);
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(ResolvePortName(QString("COM%1").arg(n), dev, sys), expected[n - 1]);
        QCOMPARE(ResolvePortName("COM6", dev, sys), QString());
        QCOMPARE(ResolvePortName("COM0", dev, sys), QString());
        QCOMPARE(ResolvePortName("ttyS1", dev, sys), QString());
        QCOMPARE(ResolvePortName("/dev/pts/7", dev, sys), QStringLiteral("/dev/pts/7"));
#endif
    }

    void baudTexts()
    {
        unsigned baud = 0;
        QVERIFY(ParseBaudText("4294967295", &baud));
        QCOMPARE(baud, 4294967295u);
        QVERIFY(!ParseBaudText("4294967296", &baud));
        QVERIFY(!ParseBaudText("+9600", &baud));
        QVERIFY(!ParseBaudText(QString::fromUtf8("９６００"), &baud));   // full-width digits
    }
};

QTEST_MAIN(SerialPortTest)
#include "tst_serialport.moc"
