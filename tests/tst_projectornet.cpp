// The virtual projector as a strip controller: its decoding of DDP, E1.31
// and Art-Net packets (frames, what it ignores and why a packet is bad),
// the window showing what a listener received, and lumiplex-projector
// started as a user starts it, receiving each protocol from the program's
// own network outputs on loopback.

#include "TestSupport.h"
#include "UdpSupport.h"

#include "network/NetPackets.h"
#include "network/NetworkOutput.h"
#include "simulator/NetDecode.h"
#include "simulator/NetListener.h"
#include "simulator/ProjectorLink.h"
#include "simulator/ProjectorWindow.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>

using namespace lumiplex_test;

Q_DECLARE_METATYPE(NetPacketKind)

namespace {

LinePattern lineWith(std::initializer_list<int> lit)
{
    LinePattern line{};
    for (int dot : lit)
        line[static_cast<std::size_t>(dot)] = 1;
    return line;
}

QByteArray bytesOf(const std::vector<std::uint8_t> &packet)
{
    return QByteArray(reinterpret_cast<const char *>(packet.data()), static_cast<int>(packet.size()));
}

QString cellsWith(std::initializer_list<int> lit)
{
    QString cells(100, u'0');
    for (int dot : lit)
        cells[dot] = u'1';
    return cells;
}

const E131Cid kCid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

QByteArray ddp(std::initializer_list<int> lit)
{
    return bytesOf(DdpPacket(lineWith(lit), 0xff0000, false));
}

QByteArray e131(std::initializer_list<int> lit, int universe = 5)
{
    return bytesOf(E131Packet(lineWith(lit), 0x00ff00, false, universe, 0, kCid, QStringLiteral("test")));
}

QByteArray artDmx(std::initializer_list<int> lit, int universe = 9)
{
    return bytesOf(ArtDmxPacket(lineWith(lit), 0x0000ff, false, universe, 1));
}

// A packet with one byte changed.
QByteArray with(QByteArray packet, int at, unsigned char value)
{
    packet[at] = static_cast<char>(value);
    return packet;
}

// A DDP packet of `data` at `offset`, with or without the push flag.
QByteArray ddpPiece(int offset, const QByteArray &data, bool push)
{
    QByteArray p(10, '\0');
    p[0] = static_cast<char>(push ? 0x41 : 0x40);
    p[2] = 0x0b;
    p[3] = 1;
    p[6] = static_cast<char>(offset >> 8);
    p[7] = static_cast<char>(offset);
    p[8] = static_cast<char>(data.size() >> 8);
    p[9] = static_cast<char>(data.size());
    return p + data;
}

// An E1.31 packet of `slots` slots (its layers' lengths to match).
QByteArray e131Slots(int slotCount, int universe = 5)
{
    QByteArray p = e131({}, universe).left(126) + QByteArray(slotCount, '\0');
    auto length = [&](int at) {
        const int n = p.size() - at;
        p[at] = static_cast<char>(0x70 | n >> 8);
        p[at + 1] = static_cast<char>(n);
    };
    length(16);
    length(38);
    length(115);
    p[123] = static_cast<char>((slotCount + 1) >> 8);
    p[124] = static_cast<char>(slotCount + 1);
    return p;
}

class ProjectorProcess
{
public:
    explicit ProjectorProcess(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(LUMIPLEX_PROJECTOR), args);
    }
    ~ProjectorProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The lines it said until one matches `pattern`; its first capture.
    QString waitFor(const QRegularExpression &pattern)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
                const QRegularExpressionMatch m = pattern.match(line);
                if (m.hasMatch())
                    return m.captured(1);
            }
            if (!m_process.waitForReadyRead(1000) && m_process.state() == QProcess::NotRunning)
                break;
        }
        qWarning("no line matched %s; stderr: %s", qPrintable(pattern.pattern()),
                 m_process.readAllStandardError().constData());
        return QString();
    }
    bool stop()
    {
        const qint64 pid = m_process.processId();
        if (pid <= 0)
            return false;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
};

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList cellsOf(const QJsonObject &listener)
{
    QStringList cells;
    for (const QJsonValue &f : listener.value(QStringLiteral("frames")).toArray())
        cells << f.toObject().value(QStringLiteral("cells")).toString();
    return cells;
}

} // namespace

class ProjectorNetTest : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<NetPacketKind>("kind");
        QTest::addColumn<QString>("cells");
        QTest::addColumn<QString>("why");
        using K = NetPacketKind;
        const QString none;
        QTest::newRow("ddp frame") << "ddp" << ddp({0, 42, 99}) << K::Frame << cellsWith({0, 42, 99}) << none;
        QTest::newRow("ddp dim counts as lit")
            << "ddp" << ddpPiece(0, QByteArray(3, '\0') + QByteArray("\0\0\1", 3), true) << K::Frame << cellsWith({1})
            << none;
        QTest::newRow("ddp short") << "ddp" << ddp({}).left(9) << K::Bad << none
                                   << "9 bytes: shorter than a DDP header";
        QTest::newRow("ddp version 2") << "ddp" << with(ddp({}), 0, 0x81) << K::Bad << none << "DDP version 2, not 1";
        QTest::newRow("ddp query") << "ddp" << with(ddp({}), 0, 0x43) << K::Ignored << none << "a DDP query or reply";
        QTest::newRow("ddp to another destination")
            << "ddp" << with(ddp({}), 3, 246) << K::Ignored << none << "DDP to destination 246, not the display";
        QTest::newRow("ddp rgbw") << "ddp" << with(ddp({}), 2, 0x1b) << K::Bad << none
                                  << "DDP data type 0x1b, not RGB of 8 bits";
        QTest::newRow("ddp length") << "ddp" << ddp({}).left(200) << K::Bad << none
                                    << "DDP length 300, but 190 bytes of data";
        QTest::newRow("ddp without push") << "ddp" << with(ddp({5}), 0, 0x40) << K::Partial << none << none;

        QTest::newRow("e131 frame") << "sacn" << e131({1, 98}) << K::Frame << cellsWith({1, 98}) << none;
        QTest::newRow("e131 fewer slots") << "sacn" << e131Slots(30) << K::Frame << cellsWith({}) << none;
        QTest::newRow("e131 another universe") << "sacn" << e131({1}, 6) << K::Ignored << none << "universe 6";
        QTest::newRow("e131 preview") << "sacn" << with(e131({1}), 112, 0x80) << K::Ignored << none << "preview data";
        QTest::newRow("e131 terminated") << "sacn" << with(e131({1}), 112, 0x40) << K::Ignored << none
                                         << "the source ended its stream";
        QTest::newRow("e131 start code") << "sacn" << with(e131({1}), 125, 0xdd) << K::Ignored << none
                                         << "start code 0xdd";
        QTest::newRow("e131 identifier") << "sacn" << with(e131({1}), 4, 'B') << K::Bad << none
                                         << "no ACN packet identifier";
        QTest::newRow("e131 cut short") << "sacn" << e131({1}).left(400) << K::Bad << none
                                        << "a layer's length does not match the packet's 400 bytes";
        QTest::newRow("e131 sync packet") << "sacn" << with(e131({1}), 21, 0x08) << K::Ignored << none
                                          << "an E1.31 synchronisation or discovery packet";
        QTest::newRow("e131 dmp") << "sacn" << with(e131({1}), 118, 0xa0) << K::Bad << none
                                  << "not a DMP set-property message from address 0 by 1";

        QTest::newRow("artnet frame") << "artnet" << artDmx({50}) << K::Frame << cellsWith({50}) << none;
        QTest::newRow("artnet poll") << "artnet" << with(artDmx({}), 9, 0x20) << K::Ignored << none
                                     << "Art-Net opcode 0x2000";
        QTest::newRow("artnet another universe") << "artnet" << artDmx({1}, 10) << K::Ignored << none << "universe 10";
        QTest::newRow("artnet old protocol") << "artnet" << with(artDmx({}), 11, 13) << K::Bad << none
                                             << "Art-Net protocol 13, older than 14";
        QTest::newRow("artnet length past the data") << "artnet" << artDmx({}).left(100) << K::Bad << none
                                                     << "ArtDmx length 300, with 82 bytes of data";
        QTest::newRow("artnet identifier") << "artnet" << with(artDmx({}), 0, 'a') << K::Bad << none
                                           << "no Art-Net identifier";
    }
    void decode()
    {
        QFETCH(QString, protocol);
        QFETCH(QByteArray, packet);
        QFETCH(NetPacketKind, kind);
        const auto *data = reinterpret_cast<const std::uint8_t *>(packet.constData());
        const std::size_t size = static_cast<std::size_t>(packet.size());
        std::array<std::uint8_t, 300> screen{};
        const NetDecoded got = protocol == QLatin1String("ddp")    ? DecodeDdp(data, size, &screen)
                               : protocol == QLatin1String("sacn") ? DecodeE131(data, size, 5)
                                                                   : DecodeArtDmx(data, size, 9);
        QCOMPARE(got.kind, kind);
        QTEST(got.why, "why");
        if (kind == NetPacketKind::Frame) {
            QString cells(100, u'0');
            for (int i = 0; i < 100; ++i)
                cells[i] = got.line[static_cast<std::size_t>(i)] ? u'1' : u'0';
            QTEST(cells, "cells");
        }
    }

    // A frame in two DDP packets: held until the one with the push flag,
    // which shows both halves; data past the 100 LEDs is left aside.
    void ddpInPieces()
    {
        std::array<std::uint8_t, 300> screen{};
        QByteArray left(150, '\0'), right(210, '\0');
        left[3 * 2] = 1;     // dot 2
        right[3 * 10] = 1;   // dot 60
        right[200] = 1;      // past dot 99
        const QByteArray first = ddpPiece(0, left, false);
        const QByteArray second = ddpPiece(150, right, true);
        NetDecoded d = DecodeDdp(reinterpret_cast<const std::uint8_t *>(first.constData()),
                                 static_cast<std::size_t>(first.size()), &screen);
        QCOMPARE(d.kind, NetPacketKind::Partial);
        d = DecodeDdp(reinterpret_cast<const std::uint8_t *>(second.constData()), static_cast<std::size_t>(second.size()),
                      &screen);
        QCOMPARE(d.kind, NetPacketKind::Frame);
        QCOMPARE(d.line, lineWith({2, 60}));
    }

    // The window beside the serial line: what a listener received, its
    // counts and why the last bad packet was bad.
    void windowShowsAListener()
    {
        QTemporaryDir root;
        ProjectorLink::Options options;
        options.announceFolder = root.filePath("lumiplex");
        ProjectorLink link(options);
        QString error;
        QCOMPARE(link.Start(&error), ProjectorLink::Started);
        NetListener::Options o;
        o.protocol = OutputProtocol::ArtNet;
        o.universe = 9;
        o.bindAddress = QStringLiteral("127.0.0.1");
        NetListener listener(o, [&link] { return link.NowMs(); });
        QVERIFY2(listener.Start(&error), qPrintable(error));
        ProjectorWindow window(link);
        window.AddListener(listener);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto text = [&](const char *name) { return widget<QLabel>(window, name)->text(); };
        QCOMPARE(text("LabelStateArtNet"), QStringLiteral("waiting"));

        LoopbackUdp sender;
        QVERIFY(sender.sendTo(listener.Port(), artDmx({0, 1, 2})));
        QVERIFY(sender.sendTo(listener.Port(), artDmx({3}, 4)));
        QVERIFY(sender.sendTo(listener.Port(), artDmx({}).left(50)));
        QTRY_COMPARE(listener.Packets(), std::uint64_t(3));
        window.Refresh();
        QCOMPARE(text("LabelStateArtNet"), QStringLiteral("sending"));
        QVERIFY2(text("LabelPacketsArtNet").startsWith(QStringLiteral("3 in all \u00b7 1 frames")),
                 qPrintable(text("LabelPacketsArtNet")));
        QCOMPARE(text("LabelErrorsArtNet"),
                 QStringLiteral("1 bad packets \u00b7 1 ignored \u00b7 last bad: ArtDmx length 300, with 32 bytes of data"));
        // The trace's newest row: dots 0 to 2 red, 3 not.
        const QImage trace = widget<QWidget>(window, "TraceArtNet")->grab().toImage();
        const int y = trace.height() - 1;
        for (int dot = 0; dot < 5; ++dot) {
            const QColor c = trace.pixelColor(dot * trace.width() / 100 + trace.width() / 200, y);
            QCOMPARE(c.red() > 200 && c.green() < 80, dot < 3);
        }
        QCOMPARE(widget<QWidget>(window, "GroupArtNet")->property("title").toString(),
                 QStringLiteral("Art-Net universe 9 on 127.0.0.1:%1").arg(listener.Port()));
    }

    // lumiplex-projector as a user starts it, listening for all three; the
    // program's own outputs send to it, as do a bad packet and one for
    // another universe; its report says what came.
    void programReceivesEachProtocol()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.json"));
        ProjectorProcess projector({"--headless", "--report", report, "--bind", "127.0.0.1", "--ddp", "0", "--sacn",
                                    "5", "--sacn-port", "0", "--artnet", "9", "--artnet-port", "0"});
        const QString ddpPort =
            projector.waitFor(QRegularExpression(QStringLiteral("^Listening for DDP on 127\\.0\\.0\\.1:(\\d+)$")));
        const QString e131Port = projector.waitFor(QRegularExpression(
            QStringLiteral("^Listening for E1\\.31 universe 5 on 0\\.0\\.0\\.0:(\\d+) and 239\\.255\\.0\\.5$")));
        const QString artNetPort = projector.waitFor(
            QRegularExpression(QStringLiteral("^Listening for Art-Net universe 9 on 127\\.0\\.0\\.1:(\\d+)$")));
        QVERIFY(!ddpPort.isEmpty() && !e131Port.isEmpty() && !artNetPort.isEmpty());

        {
            auto config = [](const QString &address) {
                OutputConfig c;
                c.address = address;
                c.color = 0x102030;
                return c;
            };
            NetworkOutput toDdp(config(QStringLiteral("ddp://127.0.0.1:%1").arg(ddpPort)), kCid);
            NetworkOutput toE131(config(QStringLiteral("sacn://127.0.0.1:%1/5").arg(e131Port)), kCid);
            NetworkOutput toMulticast(config(QStringLiteral("sacn://multicast:%1/5").arg(e131Port)), kCid);
            toMulticast.SetMulticastInterface(QStringLiteral("127.0.0.1"));
            NetworkOutput toArtNet(config(QStringLiteral("artnet://127.0.0.1:%1/9").arg(artNetPort)), kCid);
            for (NetworkOutput *output : {&toDdp, &toE131, &toArtNet}) {
                QVERIFY(output->IsOpen());
                output->SendFrame(lineWith({0, 99}));
                output->SendFrame(lineWith({50}));
            }
            toMulticast.SendFrame(lineWith({7}));
            LoopbackUdp raw;
            QVERIFY(raw.sendTo(static_cast<std::uint16_t>(ddpPort.toUInt()), ddp({}).left(5)));
            QVERIFY(raw.sendTo(static_cast<std::uint16_t>(e131Port.toUInt()), e131({1}, 6)));
            QVERIFY(raw.sendTo(static_cast<std::uint16_t>(artNetPort.toUInt()), with(artDmx({}), 9, 0x20)));
            // The outputs go as the program quits: each strip told dark.
        }
        // Loopback hands each datagram to the projector's socket as it is
        // sent; the projector reads what is waiting before its report.
        QVERIFY(projector.stop());

        const QJsonArray network = readJson(report).value(QStringLiteral("network")).toArray();
        QCOMPARE(network.size(), 3);
        const QJsonObject ddpGot = network[0].toObject();
        const QJsonObject e131Got = network[1].toObject();
        const QJsonObject artNetGot = network[2].toObject();
        QCOMPARE(ddpGot.value("protocol").toString(), QStringLiteral("DDP"));
        QCOMPARE(cellsOf(ddpGot), (QStringList{cellsWith({0, 99}), cellsWith({50}), cellsWith({})}));
        QCOMPARE(ddpGot.value("packets").toInt(), 4);
        QCOMPARE(ddpGot.value("bad_packets").toInt(), 1);
        QCOMPARE(ddpGot.value("last_bad").toString(), QStringLiteral("5 bytes: shorter than a DDP header"));

        QCOMPARE(e131Got.value("protocol").toString(), QStringLiteral("E1.31"));
        QCOMPARE(e131Got.value("universe").toInt(), 5);
        // Unicast and multicast to the same universe, in whatever order they came.
        QStringList e131Cells = cellsOf(e131Got);
        QCOMPARE(e131Cells.size(), 5);
        QCOMPARE(e131Cells.count(cellsWith({})), 2);
        QVERIFY(e131Cells.contains(cellsWith({7})));
        e131Cells.removeAll(cellsWith({7}));
        e131Cells.removeAll(cellsWith({}));
        QCOMPARE(e131Cells, (QStringList{cellsWith({0, 99}), cellsWith({50})}));
        QCOMPARE(e131Got.value("ignored_packets").toInt(), 1);
        QCOMPARE(e131Got.value("bad_packets").toInt(), 0);

        QCOMPARE(artNetGot.value("protocol").toString(), QStringLiteral("Art-Net"));
        QCOMPARE(cellsOf(artNetGot), (QStringList{cellsWith({0, 99}), cellsWith({50}), cellsWith({})}));
        QCOMPARE(artNetGot.value("ignored_packets").toInt(), 1);
        QCOMPARE(artNetGot.value("bad_packets").toInt(), 0);
    }

    void wrongOptionsSaySo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("port") << QStringList{"--ddp", "70000"} << "--ddp takes a port from 0 to 65535";
        QTest::newRow("e131 universe") << QStringList{"--sacn", "0"} << "--sacn takes a universe from 1 to 63999";
        QTest::newRow("art-net universe") << QStringList{"--artnet", "32768"}
                                          << "--artnet takes a universe from 0 to 32767";
        QTest::newRow("bind") << QStringList{"--bind", "localhost", "--ddp"} << "--bind needs an IPv4 address";
    }
    void wrongOptionsSaySo()
    {
        QFETCH(QStringList, args);
        ProjectorProcess projector(QStringList{"--headless"} + args);
        QVERIFY(projector.process().waitForFinished(10000));
        QCOMPARE(projector.process().exitCode(), 2);
        QFETCH(QString, message);
        QCOMPARE(QString::fromLocal8Bit(projector.process().readAllStandardError()).trimmed(),
                 QStringLiteral("lumiplex-projector: ") + message);
    }
};

QTEST_MAIN(ProjectorNetTest)
#include "tst_projectornet.moc"
