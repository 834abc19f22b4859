#include "FileActions.h"

#include "ListActions.h"
#include "Messages.h"
#include "UnsavedChanges.h"
#include "elements/ListFiles.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QStatusBar>

static const char kWrongCountSave[] =
    "Saving the file failed because you selected the wrong number of files!\r\nPlease select only one file.";
static const char kWrongCountOpen[] =
    "Opening the file failed because you selected the wrong number of files!\r\nPlease select only one file.";

// The window's translation context, as the form's texts have it.
static QString Tr(const char *text)
{
    return QCoreApplication::translate("MainApp", text);
}

FileActions::FileActions(QWidget *window, QListWidget *list, ElementList &elements, ListActions &listActions,
                         UnsavedChanges &unsaved, QStatusBar *statusBar)
    : m_window(window), m_list(list), m_elements(elements), m_listActions(listActions), m_unsaved(unsaved),
      m_statusBar(statusBar)
{
}

bool FileActions::RunFileDialog(bool save, const QString &filter, const QString &failTitle,
                                const QString &failText, QString *file)
{
    QFileDialog dialog(m_window, QString(), QString(), QString());
    if (save) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("ll"));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    dialog.setNameFilter(filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.size() != 1) {
        ShowInformation(m_window, failTitle, failText);
        return false;
    }
    *file = files.first();
    return true;
}

bool FileActions::SaveList()
{
    const QString failTitle = QStringLiteral("Saving file failed!");
    QString path;
    if (!RunFileDialog(true, Tr("Laser List (*.ll);;All files (*.*)"), failTitle,
                       QString::fromLatin1(kWrongCountSave), &path))
        return false;
    int saved = 0;
    const QByteArray text = ListFileText(*m_list, m_elements, &saved);
    bool opened = false;
    if (!WriteListFile(path, text, &opened)) {
        ShowInformation(m_window, failTitle,
                        opened ? QStringLiteral("Could not write file!") : QStringLiteral("Could not open file!"));
        return false;
    }
    m_unsaved.MarkSaved();
    m_statusBar->showMessage(QStringLiteral("Saved %1 %2 to %3")
                                 .arg(saved)
                                 .arg(saved == 1 ? QStringLiteral("element") : QStringLiteral("elements"),
                                      QFileInfo(path).fileName()));
    return true;
}

void FileActions::LoadList()
{
    if (!m_unsaved.MayDiscard())
        return;
    const QString failTitle = QStringLiteral("Opening file failed!");
    QString path;
    if (!RunFileDialog(false, Tr("Laser List (*.ll);;All files (*.*)"), failTitle,
                       QString::fromLatin1(kWrongCountOpen), &path))
        return;
    // The list the user has is replaced only once the whole file has read well.
    ElementList loaded;
    const ListFileResult result = ReadListFile(path, loaded);
    switch (result.outcome) {
    case ListFileOutcome::Done:
        break;
    case ListFileOutcome::CouldNotOpen:
    case ListFileOutcome::CouldNotRead:
        ShowInformation(m_window, failTitle, QStringLiteral("Could not open file!"));
        return;
    case ListFileOutcome::ReadError:
        ShowInformation(m_window, QStringLiteral("Read error!"), ListReadErrorText(result.parse));
        return;
    }
    m_listActions.Replace(std::move(loaded));
    m_unsaved.MarkSaved();
}

void FileActions::LoadImage()
{
    if (!m_unsaved.MayDiscard())
        return;
    const QString failTitle = QStringLiteral("Opening file failed!");
    QString path;
    if (!RunFileDialog(false, Tr("Image File (*.bmp *.jpg *.png)"), failTitle,
                       QString::fromLatin1(kWrongCountOpen), &path))
        return;
    ElementList loaded;
    switch (ReadImageFile(path, Tr("Row"), loaded)) {
    case ImageFileOutcome::Done:
        break;
    case ImageFileOutcome::Unreadable:
        ShowInformation(m_window, failTitle, QStringLiteral("Failed to load Imagefile!"));
        return;
    case ImageFileOutcome::WrongWidth:
        ShowInformation(m_window, QStringLiteral("Wrong file size!"),
                        QStringLiteral("The image does not have a width of 100 pixel!"));
        return;
    }
    const int rows = static_cast<int>(loaded.Size());
    m_listActions.Replace(std::move(loaded));
    m_listActions.SetNameCounter(rows);
    m_unsaved.MarkChanged();
}
