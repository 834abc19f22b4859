#include "PortLookup.h"

#ifdef _WIN32
#include "PortInfoWin.h"
#else
#include "PortDescription.h"
#include "PortNames.h"
#endif

void PortLookup::SetRoots(const QString &devRoot, const QString &sysRoot)
{
    m_devRoot = devRoot;
    m_sysRoot = sysRoot;
}

LinkTarget PortLookup::Target(const QString &port, const QString &baud) const
{
    LinkTarget target;
    target.port = port;
    target.baud = baud;
#ifdef _WIN32
    target.device = port;
#else
    target.device = ResolvePortName(port, m_devRoot, m_sysRoot);
    if (!target.device.isEmpty()) {
        const DeviceInfo info = DescribeDevice(target.device, m_devRoot, m_sysRoot);
        target.byId = info.byId;
        target.what = info.what;
    }
#endif
    return target;
}

QString PortLookup::ToolTip(const QString &port) const
{
    return ToolTips(QStringList{port}).constFirst();
}

#ifndef _WIN32
static QString DeviceToolTip(const QString &device, const QString &devRoot, const QString &sysRoot)
{
    if (device.isEmpty())
        return QStringLiteral("no port");
    const DeviceInfo info = DescribeDevice(device, devRoot, sysRoot);
    QString tip = device;
    if (!info.usbId.isEmpty()) {
        QString names = info.product;
        if (!info.manufacturer.isEmpty())
            names += (names.isEmpty() ? QString() : QStringLiteral(" by ")) + info.manufacturer;
        tip += QStringLiteral(": ") + (names.isEmpty() ? QString() : names + QStringLiteral(", "))
            + QStringLiteral("USB id ") + info.usbId;
    } else if (!info.what.isEmpty()) {
        tip += QStringLiteral(": ") + info.what;
    }
    if (!info.byId.isEmpty() && info.byId != device)
        tip += u'\n' + info.byId;
    return tip;
}
#endif

QStringList PortLookup::ToolTips(const QStringList &ports) const
{
    QStringList tips;
#ifdef _WIN32
    tips = WindowsPortToolTips(ports);
#else
    // Counting the ports reads sysfs for every ttyS the kernel lists (32 on
    // most PCs): once for the whole box, not once an item.
    const QStringList devices = ListSerialDevices(m_devRoot, m_sysRoot);
    for (const QString &port : ports)
        tips << DeviceToolTip(ResolvePortName(port, devices), m_devRoot, m_sysRoot);
#endif
    return tips;
}

QStringList PortLookup::ExtraPorts() const
{
    QStringList extra;
#ifdef _WIN32
    for (const QString &port : WindowsComPorts())
        if (port.mid(3).toInt() >= 10)
            extra << port;
#endif
    return extra;
}

QString PortLookup::OpenFailure(const LinkTarget &target, int code, int error) const
{
    if (target.device.isEmpty())
        return target.port + QStringLiteral(": no such port");
#ifdef _WIN32
    return WindowsOpenFailure(Label(target), code, static_cast<unsigned long>(error), target.baud);
#else
    return OpenFailureText(Label(target), code, error, target.baud, GroupThatMayOpen(target.device));
#endif
}

QString PortLookup::Label(const LinkTarget &target)
{
    if (target.device.isEmpty() || target.device == target.port)
        return target.port;
    return target.port + QStringLiteral(" (") + target.device + u')';
}

QString PortLookup::Connected(const LinkTarget &target)
{
    QString name = target.port;
    if (!target.device.isEmpty() && target.device != target.port)
        name += QStringLiteral(" (") + target.device + (target.what.isEmpty() ? QString() : QStringLiteral(", ") + target.what) + u')';
    else if (!target.what.isEmpty())
        name += QStringLiteral(" (") + target.what + u')';
    return QStringLiteral("Connected to ") + name + QStringLiteral(" at ") + target.baud + QStringLiteral(" baud");
}
