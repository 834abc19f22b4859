#include "DialogFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

static const QString kFolderKey = QStringLiteral("DialogFolder");

#ifdef Q_OS_WIN
// The registry takes each value at once, and a QSettings kept open loses its
// key for good when another one clears the settings: one for each use.
static QVariant Kept()
{
    return QSettings().value(kFolderKey);
}

static void Keep(const QString &folder)
{
    QSettings().setValue(kFolderKey, folder);
}
#else
// One for the program's run: a QSettings made for the moment writes the file
// out as it goes, which costs the dialog a noticeable pause; this one writes
// from the event loop.
static QSettings &Settings()
{
    static QPointer<QSettings> settings;
    if (!settings)
        settings = new QSettings(QCoreApplication::instance());
    return *settings;
}

static QVariant Kept()
{
    return Settings().value(kFolderKey);
}

static void Keep(const QString &folder)
{
    Settings().setValue(kFolderKey, folder);
}
#endif

static bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString DialogFolder()
{
    const QString kept = Kept().toString();
    if (IsFolder(kept))
        return kept;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return IsFolder(documents) ? documents : QDir::homePath();
}

void KeepDialogFolder(const QString &chosenFile)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (IsFolder(folder))
        Keep(folder);
}
