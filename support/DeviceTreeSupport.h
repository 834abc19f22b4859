#pragma once

// A made-up /dev and /sys in a temporary folder: serial devices as plain
// files (or links to a test's pseudo-terminal), UARTs, USB adapters with
// their sysfs folders and /dev/serial/by-id names, the console.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace lumiplex_test {

struct UsbAdapter
{
    const char *tty;            // "ttyUSB0", "ttyACM0"
    const char *manufacturer;   // nullptr: the device names none
    const char *product;
    const char *vendorId;
    const char *productId;
    const char *byId;           // nullptr: no by-id link
};

class DeviceTree
{
public:
    DeviceTree()
    {
        // Readable by anyone: tests open devices in here as an unprivileged user.
        ::chmod(QFile::encodeName(m_root.path()).constData(), 0755);
        QDir().mkpath(dev());
        QDir().mkpath(sys() + "/class/tty");
    }

    QString dev() const { return m_root.filePath("dev"); }
    QString sys() const { return m_root.filePath("sys"); }
    QString node(const QString &name) const { return dev() + u'/' + name; }

    // A device node; `target` makes it a link to a real tty (a test's pty).
    void addNode(const QString &name, const QString &target = QString())
    {
        if (target.isEmpty())
            write(node(name));
        else
            QFile::link(target, node(name));
    }
    void removeNode(const QString &name) { QFile::remove(node(name)); }

    void addUart(const QString &name, int type = 4)
    {
        addNode(name);
        write(sys() + "/class/tty/" + name + "/type", QByteArray::number(type) + '\n');
    }

    // A USB adapter on its own bus port, as the kernel lays it out: the tty's
    // device is the interface (ttyACM) or a port below it (ttyUSB).
    void addUsb(const UsbAdapter &usb, const QString &nodeTarget = QString())
    {
        const QString tty = QString::fromLatin1(usb.tty);
        const QString device = sys() + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-%1").arg(++m_usbPorts);
        const QString interface = device + QStringLiteral("/1-%1:1.0").arg(m_usbPorts);
        const QString ttyDevice = tty.startsWith("ttyUSB") ? interface + u'/' + tty : interface;
        QDir().mkpath(ttyDevice);
        write(interface + "/bInterfaceClass", "ff\n");
        if (usb.manufacturer)
            write(device + "/manufacturer", QByteArray(usb.manufacturer) + '\n');
        if (usb.product)
            write(device + "/product", QByteArray(usb.product) + '\n');
        write(device + "/idVendor", QByteArray(usb.vendorId) + '\n');
        write(device + "/idProduct", QByteArray(usb.productId) + '\n');
        QDir().mkpath(sys() + "/class/tty/" + tty);
        QFile::link(ttyDevice, sys() + "/class/tty/" + tty + "/device");
        addNode(tty, nodeTarget);
        if (usb.byId)
            addById(QString::fromLatin1(usb.byId), tty);
    }

    void addById(const QString &name, const QString &tty)
    {
        QDir().mkpath(byIdDir());
        QFile::remove(byIdDir() + u'/' + name);
        QFile::link("../../" + tty, byIdDir() + u'/' + name);
    }
    QString byId(const QString &name) const { return byIdDir() + u'/' + name; }
    // Unplugging takes the node and its by-id link away; sysfs keeps no trace.
    void unplug(const QString &tty, const QString &byIdName = QString())
    {
        removeNode(tty);
        if (!byIdName.isEmpty())
            QFile::remove(byId(byIdName));
        QFile::remove(sys() + "/class/tty/" + tty + "/device");
    }

    void setConsole(const QByteArray &active)
    {
        write(sys() + "/class/tty/console/active", active);
    }

    static void write(const QString &path, const QByteArray &content = QByteArray())
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }

private:
    QString byIdDir() const { return dev() + "/serial/by-id"; }

    QTemporaryDir m_root;
    int m_usbPorts = 0;
};

} // namespace lumiplex_test
