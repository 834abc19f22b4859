#pragma once

#include "SerialPort.h"

#include <QString>
#include <QStringList>

// A port as the user connected it, and what it stood for at that moment.
struct LinkTarget
{
    QString port;     // as picked: "COM2", or a device path
    QString baud;     // as picked: "38400"
    QString device;   // the device the port maps to; empty: no such port
    QString byId;     // its /dev/serial/by-id name, when it has one
    QString what;     // what it is, briefly ("Arduino Uno"); may be empty
};

// Looks ports up (under /dev and /sys, or a made-up tree for tests) and
// words what it finds for the user. On Windows a port is its COM name and
// nothing more is known about it.
class PortLookup
{
public:
    void SetRoots(const QString &devRoot, const QString &sysRoot);

    LinkTarget Target(const QString &port, const QString &baud) const;
    // The port box's tool tip for a port: the device behind it now and what
    // it is, or "no port".
    QString ToolTip(const QString &port) const;
    // The same for many ports, looking the machine's ports up once.
    QStringList ToolTips(const QStringList &ports) const;
    // The ports beyond COM1 to COM9 that the machine has now, by number
    // (Windows: COM10 and up, as USB adapters often get); none on Linux,
    // where COMn counts the machine's ports.
    QStringList ExtraPorts() const;
    // Why opening the target failed (Open's code and the system's error);
    // empty where the system gives no reason worth showing.
    QString OpenFailure(const LinkTarget &target, OpenResult code, int error) const;

    // "COM1 (/dev/ttyUSB0)", or the path for a port given as one.
    static QString Label(const LinkTarget &target);
    // "Connected to COM2 (/dev/ttyACM0, Arduino Uno) at 38400 baud"
    static QString Connected(const LinkTarget &target);

private:
    // The system's own reasons, once the target names a device.
    QString SystemOpenFailure(const LinkTarget &target, OpenResult code, int error) const;

    QString m_devRoot = QStringLiteral("/dev");
    QString m_sysRoot = QStringLiteral("/sys");
};
