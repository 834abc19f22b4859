#include "ListSidecar.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

constexpr int kWholeFormat = 1;
// The music is a few kilobytes (an hour of beat marks under 100 kB), the
// holds of a million rows a few megabytes; anything far larger is not ours.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

QString FolderOf(const QString &listPath)
{
    return QFileInfo(listPath).absolutePath();
}

// "The music" within a sentence.
QString Lowered(QString what)
{
    if (!what.isEmpty())
        what[0] = what[0].toLower();
    return what;
}

// Whether the file beside a list may be written over or removed: not there,
// ours, or damaged past reading. A file of that name that holds another
// program's JSON (or a later version's) is left as it is.
bool MayReplace(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return true;   // (writing it then says why it cannot be)
    if (file.size() > kMaxBytes)
        return false;
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError)
        return true;
    return doc.isObject() && doc.object().value(QLatin1String("format")).toInt() == kWholeFormat;
}

} // namespace

bool ListSidecar::IsEmpty() const
{
    for (const Part *part : m_parts)
        if (!part->IsEmpty())
            return false;
    return true;
}

QString ListSidecar::FilePath(const QString &listPath)
{
    return listPath + QStringLiteral(".json");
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
    const QString path = FilePath(listPath);
    const QString name = QFileInfo(path).fileName();
    const bool empty = IsEmpty();
    QStringList messages;
    if (!MayReplace(path)) {
        if (!empty)
            messages << QStringLiteral("%1 could not be kept beside the list: %2 is not a file of this program, "
                                       "and is left as it is")
                            .arg(PartsKept(), name);
    } else if (empty) {
        // An old file would bring back what the list no longer has.
        QFile old(path);
        if (old.exists() && !old.remove())
            messages << QStringLiteral("%1 could not be removed (%2)").arg(name, old.errorString());
    } else {
        QSaveFile file(path);
        QString error;
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
        } else {
            file.write(WholeText(FolderOf(listPath)));
            if (!file.commit())
                error = file.errorString();
        }
        if (!error.isEmpty())
            messages << QStringLiteral("%1 could not be kept beside the list: %2 (%3)").arg(PartsKept(), name, error);
    }
    // The files of older versions, once what they hold is kept anew (or
    // there is nothing to keep): beside a file that has every part they are
    // never read, but without one they would be.
    if (empty || messages.isEmpty()) {
        for (const Part *part : m_parts) {
            QFile old(PartPath(listPath, part->Name()));
            if (old.exists() && !old.remove() && empty)
                messages << QStringLiteral("%1 could not be removed (%2)")
                                .arg(QFileInfo(old.fileName()).fileName(), old.errorString());
        }
    }
    if (message)
        *message = messages.join(QStringLiteral("; "));
    return messages.isEmpty();
}

QString ListSidecar::PartsKept() const
{
    QStringList what;
    for (const Part *part : m_parts)
        if (!part->IsEmpty())
            what << (what.isEmpty() ? part->What() : Lowered(part->What()));
    return what.join(QStringLiteral(" and "));
}

QStringList ListSidecar::Load(const QString &listPath)
{
    const QString path = FilePath(listPath);
    if (QFileInfo::exists(path))
        return PutWhole(path, FolderOf(listPath));
    // Kept by an older version: each part in a file of its own.
    QStringList messages;
    for (Part *part : m_parts) {
        const QString partPath = PartPath(listPath, part->Name());
        QJsonObject object;
        QString error;
        if (QFileInfo::exists(partPath) && !ReadObject(partPath, &object, &error))
            part->Put(QJsonObject(), FolderOf(listPath));
        else
            error = part->Put(object, FolderOf(listPath));
        if (!error.isEmpty())
            messages << QStringLiteral("Ignored %1: %2").arg(QFileInfo(partPath).fileName(), error);
    }
    return messages;
}

QByteArray ListSidecar::WholeText(const QString &listFolder) const
{
    QJsonObject whole{{QStringLiteral("format"), kWholeFormat}};
    for (const Part *part : m_parts)
        if (!part->IsEmpty())
            whole.insert(part->Name(), part->Gather(listFolder));
    // Compact: the holds of a long list are a long array.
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
    for (Part *part : m_parts) {
        const QJsonObject object = whole.value(part->Name()).toObject();
        error = part->Put(object, listFolder);
        if (!error.isEmpty())
            messages << QStringLiteral("Ignored %1 in %2: %3").arg(Lowered(part->What()), QFileInfo(path).fileName(), error);
    }
    return messages;
}
