// The network outputs without a window: addresses, the DDP, E1.31 and
// Art-Net packets byte for byte, one output sending to a socket of the
// test's own on loopback (its sequence numbers, colours, direction, the
// repeat while quiet, going dark, the unreachable note), and the outputs
// kept in the settings.

#include "UdpSupport.h"

#include "network/NetPackets.h"
#include "network/NetworkOutput.h"
#include "network/NetworkOutputs.h"
#include "network/OutputAddress.h"
#include "network/OutputSetup.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using lumiplex_test::LoopbackUdp;

Q_DECLARE_METATYPE(OutputProtocol)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

LinePattern lineWith(const std::vector<int> &lit)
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

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The 300 channels with these LEDs (not dots) lit in `color`.
QByteArray channelsWith(const std::set<int> &leds, OutputColor color)
{
    QByteArray channels(300, '\0');
    for (int led : leds) {
        channels[3 * led] = static_cast<char>(color >> 16);
        channels[3 * led + 1] = static_cast<char>(color >> 8);
        channels[3 * led + 2] = static_cast<char>(color);
    }
    return channels;
}

const E131Cid kCid{0x6b, 0x1e, 0x2a, 0x10, 0x33, 0x4f, 0x4d, 0x0a, 0x9c, 0x11, 0x20, 0x5e, 0x77, 0x88, 0x99, 0xaa};

// A repeat timer on simulated time: the test says when it is due.
class ManualRepeat : public RepeatTimer
{
public:
    void Start(int ms) override
    {
        armed = true;
        armedMs = ms;
        ++starts;
    }
    void Stop() override { armed = false; }
    void fire()
    {
        armed = false;
        Due();
    }
    bool armed = false;
    int armedMs = 0;
    int starts = 0;
};

OutputConfig configFor(const QString &address)
{
    OutputConfig config;
    config.address = address;
    return config;
}

QString loopback(const char *scheme, std::uint16_t port, const char *universe = "")
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(port).arg(QLatin1String(universe));
}

// The channels of a packet from any of the three protocols.
QByteArray channelsOf(const QByteArray &packet)
{
    if (packet.startsWith("Art-Net"))
        return packet.mid(18);
    if (packet.size() == 426)
        return packet.mid(126);
    return packet.mid(10);
}

} // namespace

class NetworkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<OutputProtocol>();
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OutputProtocol>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("universe");
        QTest::addColumn<bool>("multicast");
        QTest::newRow("ddp") << "ddp://192.168.1.50" << OutputProtocol::Ddp << "192.168.1.50" << 4048 << 0 << false;
        QTest::newRow("ddp port") << "ddp://wled-strip.local:4049" << OutputProtocol::Ddp << "wled-strip.local" << 4049
                                  << 0 << false;
        QTest::newRow("spaces around, scheme in capitals")
            << "  DDP://10.0.0.7  " << OutputProtocol::Ddp << "10.0.0.7" << 4048 << 0 << false;
        QTest::newRow("sacn default universe") << "sacn://10.0.0.8" << OutputProtocol::E131 << "10.0.0.8" << 5568 << 1
                                               << false;
        QTest::newRow("sacn universe") << "sacn://10.0.0.8/63999" << OutputProtocol::E131 << "10.0.0.8" << 5568
                                       << 63999 << false;
        QTest::newRow("sacn multicast") << "sacn://multicast/7" << OutputProtocol::E131 << "" << 5568 << 7 << true;
        QTest::newRow("artnet default universe") << "artnet://2.0.0.1" << OutputProtocol::ArtNet << "2.0.0.1" << 6454
                                                 << 0 << false;
        QTest::newRow("artnet universe and port") << "artnet://controller:6455/32767" << OutputProtocol::ArtNet
                                                  << "controller" << 6455 << 32767 << false;
        QTest::newRow("ipv6") << "ddp://[fe80::1]:4050" << OutputProtocol::Ddp << "fe80::1" << 4050 << 0 << false;
        QTest::newRow("ipv6 with ipv4 tail") << "sacn://[::ffff:10.0.0.1]/2" << OutputProtocol::E131
                                             << "::ffff:10.0.0.1" << 5568 << 2 << false;
    }
    void addresses()
    {
        QFETCH(QString, text);
        const OutputAddress address = ParseOutputAddress(text);
        QVERIFY2(address.Valid(), qPrintable(address.error));
        QTEST(address.protocol, "protocol");
        QTEST(address.host, "host");
        QTEST(int(address.port), "port");
        QTEST(address.universe, "universe");
        QTEST(address.multicast, "multicast");
    }

    void wrongAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "  " << "Type an address: ddp://HOST, sacn://HOST/UNIVERSE or artnet://HOST/UNIVERSE.";
        QTest::newRow("no protocol") << "192.168.1.50"
                                     << "No protocol: an address begins with ddp://, sacn:// or artnet://.";
        QTest::newRow("other protocol") << "http://192.168.1.50"
                                        << "Unknown protocol \"http\": use ddp://, sacn:// or artnet://.";
        QTest::newRow("no host") << "ddp://" << "No host after ddp://: type the controller's name or IP address.";
        QTest::newRow("no host, a port") << "artnet://:6454"
                                         << "No host after artnet://: type the controller's name or IP address.";
        QTest::newRow("space") << "ddp://192.168.1 .50" << "An address has no spaces in it.";
        QTest::newRow("ipv4 out of range") << "ddp://192.168.1.256"
                                           << "\"192.168.1.256\" is not an IPv4 address (four numbers from 0 to 255).";
        QTest::newRow("ipv4 short") << "ddp://192.168.1"
                                    << "\"192.168.1\" is not an IPv4 address (four numbers from 0 to 255).";
        QTest::newRow("bad name") << "ddp://my_strip"
                                  << "\"my_strip\" is not a host name: letters, digits, \"-\" and dots only.";
        QTest::newRow("port zero") << "ddp://10.0.0.1:0" << "The port is a number from 1 to 65535.";
        QTest::newRow("port too big") << "ddp://10.0.0.1:65536" << "The port is a number from 1 to 65535.";
        QTest::newRow("port not a number") << "sacn://10.0.0.1:http/1" << "The port is a number from 1 to 65535.";
        QTest::newRow("ddp universe") << "ddp://10.0.0.1/1" << "DDP has no universe: ddp://HOST or ddp://HOST:PORT.";
        QTest::newRow("sacn universe 0") << "sacn://10.0.0.1/0" << "An E1.31 universe is a number from 1 to 63999.";
        QTest::newRow("sacn universe too big") << "sacn://10.0.0.1/64000"
                                               << "An E1.31 universe is a number from 1 to 63999.";
        QTest::newRow("sacn universe empty") << "sacn://10.0.0.1/" << "An E1.31 universe is a number from 1 to 63999.";
        QTest::newRow("artnet universe too big") << "artnet://10.0.0.1/32768"
                                                 << "An Art-Net universe is a number from 0 to 32767.";
        QTest::newRow("artnet universe sign") << "artnet://10.0.0.1/-1"
                                              << "An Art-Net universe is a number from 0 to 32767.";
        QTest::newRow("multicast ddp") << "ddp://multicast"
                                       << "Only E1.31 sends to a multicast group: sacn://multicast/UNIVERSE.";
        QTest::newRow("ipv6 without brackets") << "ddp://fe80::1"
                                               << "Put an IPv6 address in brackets: ddp://[fe80::1]";
        QTest::newRow("ipv6 wrong") << "ddp://[fe80::1::2]" << "\"fe80::1::2\" is not an IPv6 address.";
        QTest::newRow("ipv6 open bracket") << "ddp://[fe80::1" << "An IPv6 address in brackets needs its closing \"]\".";
        QTest::newRow("user part") << "ddp://me@10.0.0.1"
                                   << "An address is ddp://HOST, sacn://HOST/UNIVERSE or artnet://HOST/UNIVERSE, with "
                                      "nothing more.";
    }
    void wrongAddresses()
    {
        QFETCH(QString, text);
        QTEST(ParseOutputAddress(text).error, "error");
    }

    void multicastGroup()
    {
        const std::array<std::uint8_t, 4> one{239, 255, 0, 1};
        const std::array<std::uint8_t, 4> high{239, 255, 0xf9, 0xff};
        QCOMPARE(E131MulticastGroup(1), one);
        QCOMPARE(E131MulticastGroup(63999), high);
    }

    void channels_data()
    {
        QTest::addColumn<std::vector<int>>("dots");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<std::vector<int>>("leds");
        QTest::newRow("dark") << std::vector<int>{} << false << std::vector<int>{};
        QTest::newRow("ends and one inside") << std::vector<int>{0, 1, 99} << false << std::vector<int>{0, 1, 99};
        QTest::newRow("reversed") << std::vector<int>{0, 1, 99} << true << std::vector<int>{99, 98, 0};
        QTest::newRow("reversed middle") << std::vector<int>{49} << true << std::vector<int>{50};
    }
    void channels()
    {
        QFETCH(std::vector<int>, dots);
        QFETCH(bool, reverse);
        QFETCH(std::vector<int>, leds);
        const OutputColor color = 0x12a4fe;
        std::uint8_t out[300];
        std::memset(out, 0xee, sizeof out);
        LineChannels(lineWith(dots), color, reverse, out);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 300),
                 channelsWith(std::set<int>(leds.begin(), leds.end()), color));
    }

    void ddpPacket()
    {
        const QByteArray packet = bytesOf(DdpPacket(lineWith({3, 97}), 0xff0000, false));
        QCOMPARE(packet.size(), 310);
        // Version 1 with push, no sequence, RGB 8 bits, display 1, offset 0, 300 bytes.
        QCOMPARE(packet.left(10), hex("41000b01000000 00012c").replace(' ', ""));
        QCOMPARE(packet.mid(10), channelsWith({3, 97}, 0xff0000));
    }

    void e131Packet()
    {
        const QByteArray packet =
            bytesOf(E131Packet(lineWith({0, 50}), 0x00ff80, false, 0x1234, 0xc7, kCid, QStringLiteral("Lumiplex")));
        QCOMPARE(packet.size(), 426);
        // Root layer.
        QCOMPARE(packet.left(16), hex("001000004153432d45312e3137000000"));
        QCOMPARE(packet.mid(16, 2), hex("719a"));   // flags and the 410 bytes from here
        QCOMPARE(packet.mid(18, 4), hex("00000004"));
        QCOMPARE(packet.mid(22, 16), QByteArray(reinterpret_cast<const char *>(kCid.data()), 16));
        // Framing layer.
        QCOMPARE(packet.mid(38, 2), hex("7184"));   // 388 bytes
        QCOMPARE(packet.mid(40, 4), hex("00000002"));
        QCOMPARE(packet.mid(44, 64), QByteArray("Lumiplex") + QByteArray(56, '\0'));
        QCOMPARE(packet.mid(108, 1), hex("64"));     // priority 100
        QCOMPARE(packet.mid(109, 2), hex("0000"));   // no synchronisation
        QCOMPARE(packet.mid(111, 1), hex("c7"));     // sequence
        QCOMPARE(packet.mid(112, 1), hex("00"));     // options
        QCOMPARE(packet.mid(113, 2), hex("1234"));   // universe
        // DMP layer.
        QCOMPARE(packet.mid(115, 2), hex("7137"));   // 311 bytes
        QCOMPARE(packet.mid(117, 9), hex("02a1000000010 12d00").replace(' ', ""));
        QCOMPARE(packet.mid(126), channelsWith({0, 50}, 0x00ff80));
    }

    void e131SourceName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("63 bytes fit") << QString(63, u'a') << QByteArray(63, 'a') + QByteArray(1, '\0');
        QTest::newRow("longer is cut") << QString(70, u'b') << QByteArray(63, 'b') + QByteArray(1, '\0');
        // "é" is two bytes in UTF-8: bytes 62 and 63 would hold it, and 63
        // must stay the terminating zero, so it goes whole.
        QTest::newRow("not inside a character") << QString(62, u'c') + QChar(0xe9)
                                                << QByteArray(62, 'c') + QByteArray(2, '\0');
        QTest::newRow("utf-8") << QStringLiteral("B\u00fchne") << QByteArray("B\xc3\xbchne") + QByteArray(58, '\0');
    }
    void e131SourceName()
    {
        QFETCH(QString, name);
        const QByteArray packet = bytesOf(E131Packet(LinePattern{}, 0xff0000, false, 1, 0, kCid, name));
        QTEST(packet.mid(44, 64), "field");
    }

    void artDmxPacket_data()
    {
        QTest::addColumn<int>("universe");
        QTest::addColumn<QByteArray>("subUniAndNet");
        QTest::newRow("0") << 0 << hex("0000");
        QTest::newRow("sub-net 1 universe 5") << 0x15 << hex("1500");
        QTest::newRow("net 0x12") << 0x1234 << hex("3412");
        QTest::newRow("highest") << 32767 << hex("ff7f");
    }
    void artDmxPacket()
    {
        QFETCH(int, universe);
        const QByteArray packet = bytesOf(ArtDmxPacket(lineWith({99}), 0x0000ff, true, universe, 42));
        QCOMPARE(packet.size(), 318);
        QCOMPARE(packet.left(8), QByteArray("Art-Net\0", 8));
        QCOMPARE(packet.mid(8, 2), hex("0050"));     // OpDmx, low byte first
        QCOMPARE(packet.mid(10, 2), hex("000e"));    // protocol 14, high byte first
        QCOMPARE(packet.mid(12, 2), hex("2a00"));    // sequence 42, physical 0
        QTEST(packet.mid(14, 2), "subUniAndNet");
        QCOMPARE(packet.mid(16, 2), hex("012c"));    // 300 channels, high byte first
        QCOMPARE(packet.mid(18), channelsWith({0}, 0x0000ff));   // dot 99 on the first LED
    }

    // One output per protocol on loopback: each frame one packet, its bytes
    // exactly the builder's with the sequence numbers counting from their start.
    void sendsOverLoopback_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("universe");
        QTest::newRow("DDP") << "ddp" << "";
        QTest::newRow("E1.31") << "sacn" << "/9";
        QTest::newRow("Art-Net") << "artnet" << "/300";
    }
    void sendsOverLoopback()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, universe);
        LoopbackUdp receiver;
        QVERIFY(receiver.valid());
        OutputConfig config = configFor(loopback(qPrintable(scheme), receiver.port(), qPrintable(universe)));
        config.color = 0x30c060;
        config.reverse = true;
        auto output = std::make_unique<NetworkOutput>(config, kCid);
        QVERIFY(output->IsOpen());
        QCOMPARE(output->Destination(), QStringLiteral("127.0.0.1:%1").arg(receiver.port()));
        const std::vector<LinePattern> frames{lineWith({0}), lineWith({10, 20}), LinePattern{}};
        for (const LinePattern &frame : frames)
            output->SendFrame(frame);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QByteArray got = receiver.receive();
            QByteArray want;
            if (scheme == QLatin1String("ddp"))
                want = bytesOf(DdpPacket(frames[i], config.color, true));
            else if (scheme == QLatin1String("sacn"))
                want = bytesOf(E131Packet(frames[i], config.color, true, 9, static_cast<std::uint8_t>(i), kCid,
                                          QStringLiteral("Lumiplex")));
            else
                want = bytesOf(ArtDmxPacket(frames[i], config.color, true, 300, static_cast<std::uint8_t>(i + 1)));
            QCOMPARE(got, want);
        }
        QCOMPARE(output->PacketsSent(), std::uint64_t(3));
        output.reset();
        // Gone: the strip is told dark.
        QCOMPARE(channelsOf(receiver.receive()), QByteArray(300, '\0'));
        QVERIFY(!receiver.waitReadable(100));
    }

    // E1.31 counts 0 to 255 and on to 0; Art-Net 1 to 255 and on to 1
    // (0 would tell the node the packets carry no sequence at all).
    void sequenceNumbersWrap()
    {
        LoopbackUdp e131, artNet;
        NetworkOutput toE131(configFor(loopback("sacn", e131.port())), kCid);
        NetworkOutput toArtNet(configFor(loopback("artnet", artNet.port())), kCid);
        std::vector<int> e131Seen, artNetSeen;
        for (int i = 0; i < 600; ++i) {
            toE131.SendFrame(lineWith({i % 100}));
            toArtNet.SendFrame(lineWith({i % 100}));
            e131Seen.push_back(static_cast<unsigned char>(e131.receive()[111]));
            artNetSeen.push_back(static_cast<unsigned char>(artNet.receive()[12]));
        }
        for (int i = 0; i < 600; ++i) {
            QCOMPARE(e131Seen[static_cast<std::size_t>(i)], i % 256);
            QCOMPARE(artNetSeen[static_cast<std::size_t>(i)], i % 255 + 1);
        }
    }

    // While no frame comes, the last one goes out again each time the
    // repeat is due, with the next sequence number; every packet (a frame,
    // the dark frame, a repeat) starts the wait afresh.
    void repeatsTheLastFrameWhileQuiet()
    {
        LoopbackUdp receiver;
        auto timer = std::make_unique<ManualRepeat>();
        ManualRepeat *repeat = timer.get();
        NetworkOutput output(configFor(loopback("sacn", receiver.port(), "/3")), kCid, std::move(timer));
        QVERIFY(!repeat->armed);   // nothing to repeat before the first frame
        output.SendFrame(lineWith({5, 6}));
        QVERIFY(repeat->armed);
        QCOMPARE(repeat->armedMs, 1000);
        const QByteArray first = receiver.receive();
        repeat->fire();
        repeat->fire();
        const QByteArray again = receiver.receive();
        const QByteArray third = receiver.receive();
        QCOMPARE(again.mid(126), first.mid(126));
        QCOMPARE(third.mid(126), first.mid(126));
        QCOMPARE(int(static_cast<unsigned char>(again[111])), 1);
        QCOMPARE(int(static_cast<unsigned char>(third[111])), 2);
        QVERIFY(repeat->armed);
        QCOMPARE(output.Repeats(), std::uint64_t(2));

        const int starts = repeat->starts;
        output.SendFrame(lineWith({7}));
        QCOMPARE(repeat->starts, starts + 1);
        output.SendDark();
        QCOMPARE(repeat->starts, starts + 2);
        receiver.drain();
        repeat->fire();
        QCOMPARE(channelsOf(receiver.receive()), QByteArray(300, '\0'));   // dark stays dark

        output.SetRepeatInterval(250);
        output.SendFrame(lineWith({8}));
        QCOMPARE(repeat->armedMs, 250);
    }

    // The program's own timer, at a short interval: repeats arrive without
    // any frame being sent.
    void repeatsOnItsOwnTimer()
    {
        LoopbackUdp receiver;
        NetworkOutput output(configFor(loopback("ddp", receiver.port())), kCid);
        output.SetRepeatInterval(20);
        output.SendFrame(lineWith({42}));
        QCOMPARE(channelsOf(receiver.receive()), channelsWith({42}, kDefaultOutputColor));
        QTRY_VERIFY_WITH_TIMEOUT(output.Repeats() >= 2, 10000);
        QCOMPARE(channelsOf(receiver.receive()), channelsWith({42}, kDefaultOutputColor));
        QCOMPARE(channelsOf(receiver.receive()), channelsWith({42}, kDefaultOutputColor));
    }

    // Switched off: dark once, then nothing, repeats included; on again:
    // the show as it is now.
    void offIsDarkAndSilent()
    {
        LoopbackUdp receiver;
        auto timer = std::make_unique<ManualRepeat>();
        ManualRepeat *repeat = timer.get();
        OutputConfig config = configFor(loopback("artnet", receiver.port()));
        NetworkOutput output(config, kCid, std::move(timer));
        output.SendFrame(lineWith({1}));
        receiver.receive();
        config.on = false;
        output.SetConfig(config);
        QVERIFY(!output.IsOpen());
        QCOMPARE(channelsOf(receiver.receive()), QByteArray(300, '\0'));
        output.SendFrame(lineWith({2}));
        repeat->fire();
        QVERIFY(!receiver.waitReadable(100));
        config.on = true;
        output.SetConfig(config);
        QVERIFY(output.IsOpen());
        QCOMPARE(channelsOf(receiver.receive()), channelsWith({2}, kDefaultOutputColor));
    }

    // A new colour or direction shows at once, without waiting for a frame.
    void colourAndDirectionShowAtOnce()
    {
        LoopbackUdp receiver;
        OutputConfig config = configFor(loopback("ddp", receiver.port()));
        NetworkOutput output(config, kCid);
        output.SendFrame(lineWith({0}));
        receiver.receive();
        config.color = 0x00ff00;
        output.SetConfig(config);
        QCOMPARE(channelsOf(receiver.receive()), channelsWith({0}, 0x00ff00));
        config.reverse = true;
        output.SetConfig(config);
        QCOMPARE(channelsOf(receiver.receive()), channelsWith({99}, 0x00ff00));
        config.delayMs = -250;
        output.SetConfig(config);
        QCOMPARE(output.LeadUs(), std::int64_t(-250'000));
        QVERIFY(!receiver.waitReadable(100));   // a delay changes nothing on the strip
    }

    // Another address: the old controller goes dark, the new one gets the
    // line at once.
    void newAddressDarkensTheOldOne()
    {
        LoopbackUdp before, after;
        OutputConfig config = configFor(loopback("ddp", before.port()));
        NetworkOutput output(config, kCid);
        output.SendFrame(lineWith({4}));
        before.receive();
        config.address = loopback("ddp", after.port());
        output.SetConfig(config);
        QCOMPARE(channelsOf(before.receive()), QByteArray(300, '\0'));
        QCOMPARE(channelsOf(after.receive()), channelsWith({4}, kDefaultOutputColor));
        QVERIFY(!before.waitReadable(100));
    }

    // Nothing listens on the port: the system hears "port unreachable" and
    // says so on a later send. The note comes once; the frames go on.
    void unreachableSaidOnce()
    {
        std::uint16_t port = 0;
        {
            LoopbackUdp gone;
            port = gone.port();
        }
        const QString address = loopback("ddp", port);
        NetworkOutput output(configFor(address), kCid);
        QSignalSpy notes(&output, &NetworkOutput::Note);
        for (int i = 0; i < 20; ++i) {
            output.SendFrame(lineWith({i}));
            QTest::qWait(5);
        }
        QCOMPARE(notes.count(), 1);
        const QString note = notes.first().first().toString();
        QVERIFY2(note.startsWith(QStringLiteral("Output %1 is unreachable: ").arg(address)), qPrintable(note));
        QVERIFY(output.IsOpen());
        QVERIFY(output.PacketsSent() > 0);
    }

    // A host name is looked up off the window's thread: the output opens
    // once the answer is in, and the frame given meanwhile goes out then.
    void hostNameLookedUpAside()
    {
        LoopbackUdp receiver;
        NetworkOutput output(configFor(QStringLiteral("ddp://localhost:%1").arg(receiver.port())), kCid);
        QSignalSpy opened(&output, &NetworkOutput::OpenChanged);
        QVERIFY(!output.IsOpen());
        output.SendFrame(lineWith({33}));
        QVERIFY(!receiver.waitReadable(0));
        QTRY_VERIFY_WITH_TIMEOUT(output.IsOpen(), 10000);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(output.Destination(), QStringLiteral("127.0.0.1:%1").arg(receiver.port()));
        QCOMPARE(channelsOf(receiver.receive()), channelsWith({33}, kDefaultOutputColor));
    }

    // An output removed while its host is still being looked up: the
    // answer finds nobody, and nothing breaks.
    void removedWhileLookingUp()
    {
        LoopbackUdp receiver;
        for (int i = 0; i < 20; ++i) {
            auto output = std::make_unique<NetworkOutput>(
                configFor(QStringLiteral("ddp://localhost:%1").arg(receiver.port())), kCid);
            output->SendFrame(lineWith({1}));
        }
        QTest::qWait(200);
        QVERIFY(receiver.drain().empty());
    }

    void wrongAddressSendsNothing()
    {
        NetworkOutput output(configFor(QStringLiteral("ddp://10.0.0.1/5")), kCid);
        QVERIFY(!output.Address().Valid());
        QVERIFY(!output.IsOpen());
        output.SendFrame(lineWith({1}));
        QCOMPARE(output.PacketsSent(), std::uint64_t(0));
    }

    // sacn://multicast/U goes to 239.255.0.U; here it leaves by the
    // loopback interface, where the test's socket has joined the group.
    void multicastToTheUniverseGroup()
    {
        LoopbackUdp receiver(true);
        if (!receiver.joinOnLoopback(E131MulticastGroup(7)))
            QSKIP("this system does not let a socket join a multicast group on loopback");
        NetworkOutput output(configFor(QStringLiteral("sacn://multicast:%1/7").arg(receiver.port())), kCid);
        output.SetMulticastInterface(QStringLiteral("127.0.0.1"));
        QVERIFY(output.IsOpen());
        QCOMPARE(output.Destination(), QStringLiteral("239.255.0.7:%1").arg(receiver.port()));
        output.SendFrame(lineWith({70}));
        const QByteArray got = receiver.receive();
        QCOMPARE(got, bytesOf(E131Packet(lineWith({70}), kDefaultOutputColor, false, 7, 0, kCid,
                                         QStringLiteral("Lumiplex"))));
    }

    // What is kept in the settings comes back as it was; the E1.31
    // identifier is made once and stays the same.
    void setupKeptInSettings()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        E131Cid cid{};
        {
            OutputSetup setup(ini);
            setup.Load();
            QCOMPARE(setup.Count(), 0);
            cid = setup.Cid();
            QVERIFY(cid != E131Cid{});
            OutputConfig a = configFor(QStringLiteral("ddp://10.0.0.1"));
            OutputConfig b = configFor(QStringLiteral("sacn://multicast/2"));
            b.color = 0x0a0b0c;
            b.reverse = true;
            b.delayMs = -120;
            b.on = false;
            setup.Add(a);
            setup.Add(b);
            setup.Add(configFor(QStringLiteral("artnet://x")));
            setup.Remove(0);
            a.address = QStringLiteral("artnet://10.0.0.9/4");
            setup.Set(1, a);
        }
        OutputSetup again(ini);
        again.Load();
        QCOMPARE(again.Count(), 2);
        QCOMPARE(again.At(0).address, QStringLiteral("sacn://multicast/2"));
        QCOMPARE(again.At(0).color, OutputColor(0x0a0b0c));
        QVERIFY(again.At(0).reverse);
        QCOMPARE(again.At(0).delayMs, -120);
        QVERIFY(!again.At(0).on);
        QCOMPARE(again.At(1), configFor(QStringLiteral("artnet://10.0.0.9/4")));
        QCOMPARE(again.Cid(), cid);

        // Another installation has an identifier of its own.
        OutputSetup other(dir.filePath(QStringLiteral("other.ini")));
        other.Load();
        QVERIFY(other.Cid() != cid);
    }

    // The outputs as the setup has them: one removed goes dark and the
    // others carry on untouched; one changed shows it at once; one added
    // gets the next frame; their notes come through.
    void outputsFollowTheSetup()
    {
        QTemporaryDir dir;
        OutputSetup setup(dir.filePath(QStringLiteral("settings.ini")));
        setup.Load();
        LoopbackUdp a, b, c, d;
        setup.Add(configFor(loopback("ddp", a.port())));
        setup.Add(configFor(loopback("sacn", b.port())));
        setup.Add(configFor(loopback("artnet", c.port())));
        auto outputs = std::make_unique<NetworkOutputs>(setup);
        QSignalSpy notes(outputs.get(), &NetworkOutputs::Note);
        QCOMPARE(int(outputs->Outputs().size()), 3);
        outputs->SendFrame(lineWith({1}));
        for (LoopbackUdp *r : {&a, &b, &c})
            QCOMPARE(channelsOf(r->receive()), channelsWith({1}, kDefaultOutputColor));

        setup.Remove(1);
        QCOMPARE(int(outputs->Outputs().size()), 2);
        QCOMPARE(channelsOf(b.receive()), QByteArray(300, '\0'));
        QVERIFY(!a.waitReadable(50) && !c.waitReadable(0));
        outputs->SendFrame(lineWith({2}));
        QCOMPARE(channelsOf(a.receive()), channelsWith({2}, kDefaultOutputColor));
        QCOMPARE(channelsOf(c.receive()), channelsWith({2}, kDefaultOutputColor));
        QVERIFY(!b.waitReadable(50));

        OutputConfig green = setup.At(1);
        green.color = 0x00ff00;
        setup.Set(1, green);
        QCOMPARE(channelsOf(c.receive()), channelsWith({2}, 0x00ff00));
        QVERIFY(!a.waitReadable(50));

        setup.Add(configFor(loopback("ddp", d.port())));
        outputs->SendDark();
        for (LoopbackUdp *r : {&a, &c, &d})
            QCOMPARE(channelsOf(r->receive()), QByteArray(300, '\0'));

        std::uint16_t gone = 0;
        {
            LoopbackUdp closed;
            gone = closed.port();
        }
        setup.Add(configFor(loopback("ddp", gone)));
        for (int i = 0; i < 10 && notes.isEmpty(); ++i) {
            outputs->SendFrame(lineWith({i}));
            QTest::qWait(5);
        }
        QCOMPARE(notes.count(), 1);

        a.drain();
        outputs.reset();   // the program quits
        QCOMPARE(channelsOf(a.receive()), QByteArray(300, '\0'));
    }

    void handEditedNonsenseFallsBack()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("NetworkOutputs/E131Cid"), QStringLiteral("not a uuid"));
            settings.setValue(QStringLiteral("NetworkOutputs/Outputs/size"), 1);
            settings.setValue(QStringLiteral("NetworkOutputs/Outputs/1/address"), QStringLiteral("ddp://10.0.0.2"));
            settings.setValue(QStringLiteral("NetworkOutputs/Outputs/1/color"), QStringLiteral("red"));
            settings.setValue(QStringLiteral("NetworkOutputs/Outputs/1/delayMs"), 5000);
        }
        OutputSetup setup(ini);
        setup.Load();
        QCOMPARE(setup.Count(), 1);
        QCOMPARE(setup.At(0).color, kDefaultOutputColor);
        QCOMPARE(setup.At(0).delayMs, 0);
        QVERIFY(setup.Cid() != E131Cid{});
        OutputSetup again(ini);
        again.Load();
        QCOMPARE(again.Cid(), setup.Cid());
    }
};

QTEST_GUILESS_MAIN(NetworkTest)
#include "tst_network.moc"
