#include "FileActions.h"

#include "CommandLine.h"
#include "history/ListButtons.h"
#include "ListDocument.h"
#include "history/ListHistory.h"
#include "base/MessageBox.h"
#include "history/UnsavedChanges.h"
#include "elements/ListFiles.h"
#include "elements/ListSidecar.h"
#include "elements/ListStatus.h"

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

FileActions::FileActions(QWidget *window, QListWidget *list, ElementList &elements, ListButtons &listButtons,
                         UnsavedChanges &unsaved, ListHistory &history, ListDocument &document,
                         ListSidecar &sidecar, QStatusBar *statusBar)
    : m_window(window), m_list(list), m_elements(elements), m_listButtons(listButtons), m_unsaved(unsaved),
      m_history(history), m_document(document), m_sidecar(sidecar), m_statusBar(statusBar)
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

static const char kSaveFailTitle[] = "Saving file failed!";
static const char kOpenFailTitle[] = "Opening file failed!";

bool FileActions::SaveList()
{
    QString path;
    if (!RunFileDialog(true, Tr("Laser List (*.ll);;All files (*.*)"), QString::fromLatin1(kSaveFailTitle),
                       QString::fromLatin1(kWrongCountSave), &path))
        return false;
    return SaveTo(path);
}

bool FileActions::Save()
{
    return m_document.Path().isEmpty() ? SaveList() : SaveTo(m_document.Path());
}

bool FileActions::SaveTo(const QString &path)
{
    // An offset or a name still being typed is part of what is saved.
    m_history.FinishEdits();
    int saved = 0;
    const QByteArray text = ListFileText(*m_list, m_elements, &saved);
    bool opened = false;
    if (!WriteListFile(path, text, &opened)) {
        ShowInformation(m_window, QString::fromLatin1(kSaveFailTitle),
                        opened ? QStringLiteral("Could not write file!") : QStringLiteral("Could not open file!"));
        return false;
    }
    QString besideError;
    const bool beside = m_sidecar.Save(path, &besideError);
    m_document.Saved(path);
    if (!beside) {
        // The list is in its file, the rest is not: still unsaved work.
        m_statusBar->showMessage(besideError);
        return false;
    }
    m_history.MarkSaved();
    m_statusBar->showMessage(StatusSaved(saved, path));
    return true;
}

void FileActions::LoadList()
{
    if (!m_unsaved.MayDiscard())
        return;
    QString path;
    if (!RunFileDialog(false, Tr("Laser List (*.ll);;All files (*.*)"), QString::fromLatin1(kOpenFailTitle),
                       QString::fromLatin1(kWrongCountOpen), &path))
        return;
    ReadList(path);
}

void FileActions::LoadImage()
{
    if (!m_unsaved.MayDiscard())
        return;
    QString path;
    if (!RunFileDialog(false, Tr("Image File (*.bmp *.jpg *.png)"), QString::fromLatin1(kOpenFailTitle),
                       QString::fromLatin1(kWrongCountOpen), &path))
        return;
    ReadImage(path);
}

void FileActions::Open(const QString &path, const QString &note)
{
    if (!m_unsaved.MayDiscard(note))
        return;
    if (IsImageFile(path))
        ReadImage(path);
    else
        ReadList(path);
}

bool FileActions::ReadList(const QString &path)
{
    // The list the user has is replaced only once the whole file has read well.
    ElementList loaded;
    const ListFileResult result = ReadListFile(path, loaded);
    switch (result.outcome) {
    case ListFileOutcome::Done:
        break;
    case ListFileOutcome::CouldNotOpen:
    case ListFileOutcome::CouldNotRead:
        ShowInformation(m_window, QString::fromLatin1(kOpenFailTitle), QStringLiteral("Could not open file!"));
        return false;
    case ListFileOutcome::ReadError:
        // Where, in the terms of a text editor, while the box says what.
        m_statusBar->showMessage(ListReadErrorStatus(path, result.parse));
        ShowInformation(m_window, QStringLiteral("Read error!"), ListReadErrorText(result.parse));
        return false;
    }
    const qsizetype count = static_cast<qsizetype>(loaded.Size());
    m_listButtons.Replace(std::move(loaded), true, m_listButtons.NameCounter());
    m_document.Opened(path);
    m_statusBar->showMessage(StatusLoaded(count, path));
    // What the list keeps beside it (its music) comes with it, or goes when
    // it keeps nothing.
    const QStringList ignored = m_sidecar.Load(path);
    if (!ignored.isEmpty())
        m_statusBar->showMessage(ignored.join(QStringLiteral("; ")));
    return true;
}

bool FileActions::ReadImage(const QString &path)
{
    const QString failTitle = QString::fromLatin1(kOpenFailTitle);
    ElementList loaded;
    switch (ReadImageFile(path, Tr("Row"), loaded)) {
    case ImageFileOutcome::Done:
        break;
    case ImageFileOutcome::Unreadable:
        ShowInformation(m_window, failTitle, QStringLiteral("Failed to load Imagefile!"));
        return false;
    case ImageFileOutcome::WrongWidth:
        ShowInformation(m_window, QStringLiteral("Wrong file size!"),
                        QStringLiteral("The image does not have a width of 100 pixel!"));
        return false;
    }
    const int rows = static_cast<int>(loaded.Size());
    m_listButtons.Replace(std::move(loaded), false, rows);
    // Made from a picture, the list belongs to no list file yet.
    m_document.Detached();
    m_statusBar->showMessage(StatusMade(rows, path));
    return true;
}

bool FileActions::Restore(const QString &recovery, const QString &sidecar)
{
    ElementList loaded;
    const ListFileResult result = ReadListFile(recovery, loaded);
    if (result.outcome != ListFileOutcome::Done) {
        ShowInformation(m_window, QStringLiteral("Read error!"),
                        result.outcome == ListFileOutcome::ReadError ? ListReadErrorText(result.parse)
                                                                     : QStringLiteral("Could not open file!"));
        return false;
    }
    const qsizetype count = static_cast<qsizetype>(loaded.Size());
    m_listButtons.Replace(std::move(loaded), false, m_listButtons.NameCounter());
    const QStringList ignored = m_sidecar.PutWhole(sidecar, QFileInfo(recovery).absolutePath());
    m_statusBar->showMessage(ignored.isEmpty() ? QStringLiteral("Restored %1 of unsaved work").arg(ElementCount(count))
                                               : ignored.join(QStringLiteral("; ")));
    return true;
}
