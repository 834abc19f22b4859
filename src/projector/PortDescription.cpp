#include "PortDescription.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>

static QString ReadAttribute(const QString &dir, const char *name)
{
    QFile file(dir + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// The tty's name in sysfs: that of the node the path leads to (a by-id name
// is a link), or else the path's own file name.
static QString SysfsName(const QString &device, const QString &sysRoot)
{
    const QString classDir = sysRoot + QStringLiteral("/class/tty/");
    for (const QString &name : {QFileInfo(QFileInfo(device).canonicalFilePath()).fileName(),
                                QFileInfo(device).fileName()}) {
        if (!name.isEmpty() && QFileInfo::exists(classDir + name))
            return name;
    }
    return QString();
}

// A USB serial port's tty sits below its interface, which sits below the
// USB device that carries the names and ids: walk up until one has them.
static void ReadUsbDevice(const QString &sysRoot, const QString &name, DeviceInfo *info)
{
    const QString top = QFileInfo(sysRoot).canonicalFilePath();
    QString dir = QFileInfo(sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/device"))
                      .canonicalFilePath();
    for (int depth = 0; depth < 8 && !dir.isEmpty() && dir.startsWith(top + u'/'); ++depth) {
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor"))) {
            info->manufacturer = ReadAttribute(dir, "manufacturer");
            info->product = ReadAttribute(dir, "product");
            info->usbId = ReadAttribute(dir, "idVendor") + u':' + ReadAttribute(dir, "idProduct");
            return;
        }
        dir = QFileInfo(dir).path();
    }
}

DeviceInfo DescribeDevice(const QString &device, const QString &devRoot, const QString &sysRoot)
{
    DeviceInfo info;
    // Ports of the virtual projector are announced as projector-<pid>.
    static const QRegularExpression projector(QStringLiteral("^projector-([0-9]+)$"));
    const QRegularExpressionMatch m = projector.match(QFileInfo(device).fileName());
    if (m.hasMatch()) {
        info.what = QStringLiteral("virtual projector, pid ") + m.captured(1);
        return info;
    }
    const QString name = SysfsName(device, sysRoot);
    if (name.startsWith(QLatin1String("ttyS"))) {
        info.what = QStringLiteral("on-board UART");
    } else if (!name.isEmpty()) {
        ReadUsbDevice(sysRoot, name, &info);
        if (!info.product.isEmpty())
            info.what = info.product;
        else if (!info.manufacturer.isEmpty())
            info.what = info.manufacturer;
        else if (!info.usbId.isEmpty())
            info.what = QStringLiteral("USB ") + info.usbId;
    }
    info.byId = SerialById(device, devRoot);
    return info;
}

QString SerialById(const QString &device, const QString &devRoot)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    const QString dir = devRoot + QStringLiteral("/serial/by-id");
    const QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString link = dir + u'/' + name;
        if (QFileInfo(link).canonicalFilePath() == target)
            return link;
    }
    return QString();
}

QString GroupThatMayOpen(const QString &device)
{
    struct stat st{};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return QString();
    if (st.st_gid == 0 || (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return QString();
    const group *g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}

QString OpenFailureText(const QString &label, OpenResult code, int error, const QString &baudText, const QString &group)
{
    switch (code) {
    case OpenResult::DeviceFailed:
        if (error == ENOENT || error == ENODEV || error == ENXIO)
            return label + QStringLiteral(": no such port");
        if (error == EACCES || error == EPERM) {
            if (group.isEmpty())
                return label + QStringLiteral(": Permission denied");
            return label + QStringLiteral(": Permission denied — add yourself to the group ") + group
                + QStringLiteral(" and log in again");
        }
        if (error == EBUSY || error == EWOULDBLOCK || error == EAGAIN)
            return label + QStringLiteral(" is in use by another program");
        break;
    case OpenResult::SpeedRefused:
        return label + QStringLiteral(": \"") + baudText + QStringLiteral("\" is not a baud rate");
    case OpenResult::ApplyFailed:
        if (error == EINVAL)
            return label + QStringLiteral(": the driver refused ") + baudText + QStringLiteral(" baud");
        break;
    default:
        break;
    }
    return label + QStringLiteral(": ")
        + (error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("failed"));
}
