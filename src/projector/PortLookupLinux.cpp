#include "PortLookup.h"

#include "PortDescription.h"
#include "PortNames.h"

LinkTarget PortLookup::Target(const QString &port, const QString &baud) const
{
    LinkTarget target;
    target.port = port;
    target.baud = baud;
    target.device = ResolvePortName(port, m_devRoot, m_sysRoot);
    if (!target.device.isEmpty()) {
        const DeviceInfo info = DescribeDevice(target.device, m_devRoot, m_sysRoot);
        target.byId = info.byId;
        target.what = info.what;
    }
    return target;
}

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

QStringList PortLookup::ToolTips(const QStringList &ports) const
{
    // Counting the ports reads sysfs for every ttyS the kernel lists (32 on
    // most PCs): once for the whole box, not once an item.
    const QStringList devices = ListSerialDevices(m_devRoot, m_sysRoot);
    QStringList tips;
    for (const QString &port : ports)
        tips << DeviceToolTip(ResolvePortName(port, devices), m_devRoot, m_sysRoot);
    return tips;
}

// On Linux COMn counts the machine's ports: there are none beyond them.
QStringList PortLookup::ExtraPorts() const
{
    return {};
}

QString PortLookup::SystemOpenFailure(const LinkTarget &target, OpenResult code, int error) const
{
    return OpenFailureText(Label(target), code, error, target.baud, GroupThatMayOpen(target.device));
}
