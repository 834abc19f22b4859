// How long the port box takes to look up its nine tool tips when the list
// opens, on a made-up tree laid out like a desktop PC's: 32 ttyS of which
// two have a UART (one the console), two USB adapters, 100 other nodes.
// Once for the whole box, against once an item.

#include "BenchSupport.h"

#include "projector/PortLookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lumiplex_bench;

static void write(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    f.write(content);
}

int main()
{
    QTemporaryDir root;
    const QString dev = root.filePath("dev");
    const QString sys = root.filePath("sys");
    for (int i = 0; i < 32; ++i) {
        const QString name = QStringLiteral("ttyS%1").arg(i);
        write(dev + u'/' + name);
        write(sys + "/class/tty/" + name + "/type", i < 2 ? "4\n" : "0\n");
    }
    write(sys + "/class/tty/console/active", "tty0 ttyS0\n");
    for (int i = 0; i < 100; ++i)
        write(dev + QStringLiteral("/tty%1").arg(i));
    for (int i = 0; i < 2; ++i) {
        const QString usb = sys + QStringLiteral("/devices/usb1/1-%1").arg(i + 1);
        const QString port = usb + QStringLiteral("/1-%1:1.0/ttyUSB%2").arg(i + 1).arg(i);
        QDir().mkpath(port);
        write(usb + "/manufacturer", "FTDI\n");
        write(usb + "/product", "FT232R USB UART\n");
        write(usb + "/idVendor", "0403\n");
        write(usb + "/idProduct", "6001\n");
        QDir().mkpath(sys + QStringLiteral("/class/tty/ttyUSB%1").arg(i));
        QFile::link(port, sys + QStringLiteral("/class/tty/ttyUSB%1/device").arg(i));
        write(dev + QStringLiteral("/ttyUSB%1").arg(i));
        QDir().mkpath(dev + "/serial/by-id");
        QFile::link(QStringLiteral("../../ttyUSB%1").arg(i), dev + QStringLiteral("/serial/by-id/usb-FTDI_%1-if00-port0").arg(i));
    }

    PortLookup ports;
    ports.SetRoots(dev, sys);
    QStringList names;
    for (int n = 1; n <= 9; ++n)
        names << QStringLiteral("COM%1").arg(n);
    const int rounds = 50;
    int chars = 0;
    const double once = bestOf(5, [&] {
        for (int r = 0; r < rounds; ++r)
            for (const QString &tip : ports.ToolTips(names))
                chars += tip.size();
    }) / rounds;
    const double each = bestOf(5, [&] {
        for (int r = 0; r < rounds; ++r)
            for (const QString &name : names)
                chars += ports.ToolTip(name).size();
    }) / rounds;
    std::printf("port box tool tips, 9 items: %.2f ms looked up once, %.2f ms once an item (%d)\n", once * 1e3,
                each * 1e3, chars > 0);
    return 0;
}
