#include "PortLookup.h"

// What is the same on every system; the rest is in PortLookupLinux.cpp and
// PortLookupWin.cpp.

void PortLookup::SetRoots(const QString &devRoot, const QString &sysRoot)
{
    m_devRoot = devRoot;
    m_sysRoot = sysRoot;
}

QString PortLookup::ToolTip(const QString &port) const
{
    return ToolTips(QStringList{port}).constFirst();
}

QString PortLookup::OpenFailure(const LinkTarget &target, OpenResult code, int error) const
{
    if (target.device.isEmpty())
        return target.port + QStringLiteral(": no such port");
    return SystemOpenFailure(target, code, error);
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
