#include "PortNames.h"

#include "ProjectorAnnounce.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

// Device names of one family ("ttyS", "ttyACM", ...) among `names`, in
// numeric order.
static std::vector<std::pair<int, QString>> Family(const QStringList &names, const QString &prefix)
{
    std::vector<std::pair<int, QString>> found;
    const QRegularExpression pattern(QStringLiteral("^%1([0-9]{1,6})$").arg(prefix));
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch())
            found.emplace_back(m.captured(1).toInt(), name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Most PCs list ttyS0..ttyS31 whether or not a UART is there; the serial core
// reports a port type of 0 (unknown) for those placeholders.
static bool HasUart(const QString &sysRoot, const QString &name)
{
    QFile type(sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int value = type.readAll().trimmed().toInt(&ok);
    return ok && value != 0;
}

// The ttys the kernel writes its console to ("tty0 ttyS0"). A show sent
// into the console would disturb the machine, and on many boards and
// servers the first UART is the console.
static QStringList Consoles(const QString &sysRoot)
{
    QFile active(sysRoot + QStringLiteral("/class/tty/console/active"));
    if (!active.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromLatin1(active.readAll()).split(QRegularExpression(QStringLiteral("\\s+")),
                                                       Qt::SkipEmptyParts);
}

QStringList ListSerialDevices(const QString &devRoot, const QString &sysRoot, const QString &announceFolder)
{
    QStringList devices;
    const QStringList consoles = Consoles(sysRoot);
    // One look at the device folder serves every family.
    const QStringList names = QDir(devRoot).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const auto &entry : Family(names, QStringLiteral("ttyS"))) {
        if (HasUart(sysRoot, entry.second) && !consoles.contains(entry.second))
            devices << devRoot + u'/' + entry.second;
    }
    for (const QString &prefix : {QStringLiteral("ttyACM"), QStringLiteral("ttyUSB")}) {
        for (const auto &entry : Family(names, prefix))
            devices << devRoot + u'/' + entry.second;
    }
    devices << ListAnnouncedProjectors(announceFolder);
    return devices;
}

QString ResolvePortName(const QString &name, const QString &devRoot, const QString &sysRoot,
                        const QString &announceFolder)
{
    return ResolvePortName(name, name.startsWith(u'/') ? QStringList()
                                                       : ListSerialDevices(devRoot, sysRoot, announceFolder));
}

QString ResolvePortName(const QString &name, const QStringList &devices)
{
    if (name.startsWith(u'/'))
        return name;
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]{0,3})$"));
    const QRegularExpressionMatch m = com.match(name);
    if (!m.hasMatch())
        return QString();
    const int index = m.captured(1).toInt() - 1;
    return index < devices.size() ? devices.at(index) : QString();
}
