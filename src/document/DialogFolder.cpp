#include "DialogFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

static const QString kFolderKey = QStringLiteral("DialogFolder");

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

static bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString DialogFolder()
{
    const QString kept = Settings().value(kFolderKey).toString();
    if (IsFolder(kept))
        return kept;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return IsFolder(documents) ? documents : QDir::homePath();
}

void KeepDialogFolder(const QString &chosenFile)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (IsFolder(folder))
        Settings().setValue(kFolderKey, folder);
}
