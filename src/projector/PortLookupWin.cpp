#include "PortLookup.h"

#include "PortInfoWin.h"

// A port is its COM name, and nothing more is known about it.
LinkTarget PortLookup::Target(const QString &port, const QString &baud) const
{
    LinkTarget target;
    target.port = port;
    target.baud = baud;
    target.device = port;
    return target;
}

QStringList PortLookup::ToolTips(const QStringList &ports) const
{
    return WindowsPortToolTips(ports);
}

QStringList PortLookup::ExtraPorts() const
{
    QStringList extra;
    for (const QString &port : WindowsComPorts())
        if (port.mid(3).toInt() >= 10)
            extra << port;
    return extra;
}

QString PortLookup::SystemOpenFailure(const LinkTarget &target, OpenResult code, int error) const
{
    return WindowsOpenFailure(Label(target), code, static_cast<unsigned long>(error), target.baud);
}
