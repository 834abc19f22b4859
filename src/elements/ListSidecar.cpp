#include "ListSidecar.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

constexpr int kWholeFormat = 1;
// A part is a few kilobytes (an hour of beat marks under 100 kB); anything
// far larger is not one.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

QString FolderOf(const QString &listPath)
{
    return QFileInfo(listPath).absolutePath();
}

} // namespace

bool ListSidecar::IsEmpty() const
{
    for (const Part &part : m_parts)
        if (!part.isEmpty())
            return false;
    return true;
}

QString ListSidecar::PartPath(const QString &listPath, const QString &name)
{
    return listPath + u'.' + name + QStringLiteral(".json");
}

bool ListSidecar::ReadObject(const QString &path, QJsonObject *object, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.size() > kMaxBytes) {
        *error = QStringLiteral("it is too large");
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("it is not a file of this program");
        return false;
    }
    *object = doc.object();
    return true;
}

bool ListSidecar::Save(const QString &listPath, QString *message) const
{
    bool all = true;
    QStringList messages;
    for (const Part &part : m_parts) {
        const QString path = PartPath(listPath, part.name);
        const QString name = QFileInfo(path).fileName();
        QString error;
        if (part.isEmpty()) {
            // An old file would bring back what the list no longer has.
            QFile old(path);
            if (old.exists() && !old.remove())
                error = old.errorString();
        } else {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly)) {
                error = file.errorString();
            } else {
                file.write(QJsonDocument(part.gather(FolderOf(listPath))).toJson(QJsonDocument::Indented));
                if (!file.commit())
                    error = file.errorString();
            }
        }
        if (!error.isEmpty()) {
            all = false;
            messages << QStringLiteral("%1 could not be kept beside the list: %2 (%3)").arg(part.what, name, error);
        }
    }
    if (message)
        *message = messages.join(QStringLiteral("; "));
    return all;
}

QStringList ListSidecar::Load(const QString &listPath)
{
    QStringList messages;
    for (const Part &part : m_parts) {
        const QString path = PartPath(listPath, part.name);
        QJsonObject object;
        QString error;
        if (QFileInfo::exists(path) && !ReadObject(path, &object, &error))
            part.put(QJsonObject(), FolderOf(listPath));
        else
            error = part.put(object, FolderOf(listPath));
        if (!error.isEmpty())
            messages << QStringLiteral("Ignored %1: %2").arg(QFileInfo(path).fileName(), error);
    }
    return messages;
}

QByteArray ListSidecar::WholeText(const QString &listFolder) const
{
    QJsonObject whole{{QStringLiteral("format"), kWholeFormat}};
    for (const Part &part : m_parts)
        if (!part.isEmpty())
            whole.insert(part.name, part.gather(listFolder));
    return QJsonDocument(whole).toJson(QJsonDocument::Compact);
}

QStringList ListSidecar::PutWhole(const QString &path, const QString &listFolder)
{
    QJsonObject whole;
    QString error;
    QStringList messages;
    if (QFileInfo::exists(path) && !ReadObject(path, &whole, &error))
        messages << QStringLiteral("Ignored %1: %2").arg(QFileInfo(path).fileName(), error);
    else if (!whole.isEmpty() && whole.value(QLatin1String("format")).toInt() != kWholeFormat)
        messages << QStringLiteral("Ignored %1: it is not a file of this program").arg(QFileInfo(path).fileName());
    if (!messages.isEmpty())
        whole = QJsonObject();
    for (const Part &part : m_parts) {
        const QJsonObject object = whole.value(part.name).toObject();
        error = part.put(object, listFolder);
        if (!error.isEmpty())
            messages << QStringLiteral("Ignored %1 in %2: %3").arg(part.what, QFileInfo(path).fileName(), error);
    }
    return messages;
}
