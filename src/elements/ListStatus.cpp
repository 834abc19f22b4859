#include "ListStatus.h"

#include <QFileInfo>

QString ElementCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 element") : QStringLiteral("%1 elements").arg(count);
}

static QString FileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString StatusLoaded(qsizetype count, const QString &path)
{
    return QStringLiteral("Loaded %1 from %2").arg(ElementCount(count), FileName(path));
}

QString StatusMade(qsizetype count, const QString &path)
{
    return QStringLiteral("Made %1 from %2").arg(ElementCount(count), FileName(path));
}

QString StatusCanceled(const QString &path)
{
    return QStringLiteral("Canceled reading %1: the list is as it was").arg(FileName(path));
}

QString StatusSaved(qsizetype count, const QString &path)
{
    return QStringLiteral("Saved %1 to %2").arg(ElementCount(count), FileName(path));
}

QString StatusAdded(qsizetype count)
{
    return QStringLiteral("Added ") + ElementCount(count);
}

QString StatusDeleted(qsizetype count)
{
    return QStringLiteral("Deleted ") + ElementCount(count);
}

QString StatusPasted(qsizetype count)
{
    return QStringLiteral("Pasted ") + ElementCount(count);
}

QString StatusCleared(qsizetype count)
{
    return QStringLiteral("Cleared ") + ElementCount(count);
}
