#include "FileActions.h"

#include "DialogFolder.h"
#include "FileKind.h"
#include "ListDocument.h"
#include "LongWork.h"
#include "base/MessageBox.h"
#include "history/ListButtons.h"
#include "history/ListHistory.h"
#include "elements/ListFiles.h"
#include "picture/DialogImportPicture.h"
#include "elements/ListSidecar.h"
#include "elements/ListStatus.h"
#include "show/ShowDocument.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <limits>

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
                         ListHistory &history, ListDocument &file, ShowDocument &document, QStatusBar *statusBar)
    : m_window(window), m_list(list), m_elements(elements), m_listButtons(listButtons), m_history(history),
      m_file(file), m_doc(document), m_statusBar(statusBar)
{
    m_window->installEventFilter(this);
}

bool FileActions::MayDiscard(const QString &note)
{
    m_history.FinishEdits();
    if (!m_doc.Modified() || m_doc.NothingToLose())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Lumiplex"), QStringLiteral("The list has unsaved changes."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_window);
    box.setDefaultButton(QMessageBox::Save);
    if (!note.isEmpty())
        box.setInformativeText(note);
    switch (box.exec()) {
    case QMessageBox::Save: return Save();
    case QMessageBox::Discard: return true;
    default: return false;
    }
}

bool FileActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !MayDiscard()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool FileActions::OfferRecovery()
{
    RecoveryStore &recovery = m_file.Recovery();
    std::vector<RecoveryEntry> found = recovery.ClaimOrphans();
    for (std::size_t i = 0; i < found.size(); ++i) {
        const RecoveryEntry &entry = found[i];
        QMessageBox box(QMessageBox::Question, QStringLiteral("Lumiplex"), RecoveryOfferText(entry),
                        QMessageBox::NoButton, m_window);
        QPushButton *restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
        QAbstractButton *discard = box.addButton(QMessageBox::Discard);
        QPushButton *later = box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box.setDefaultButton(restore);
        box.setEscapeButton(later);
        box.exec();
        if (box.clickedButton() == discard) {
            recovery.Discard(entry);
        } else if (box.clickedButton() == restore && Restore(entry.ListPath(), entry.SidecarPath())) {
            recovery.Adopt(entry);
            m_doc.SetPath(entry.original);
            // One restored list at a time: the others wait for the next start.
            for (std::size_t rest = i + 1; rest < found.size(); ++rest)
                recovery.Release(found[rest]);
            return true;
        } else {
            recovery.Release(entry);
        }
    }
    return false;
}

bool FileActions::RunFileDialog(bool save, const QString &filter, const QString &failTitle,
                                const QString &failText, QString *file)
{
    QFileDialog dialog(m_window, QString(), DialogFolder(), QString());
    if (save) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("ll"));
        // The list's own file, or a name for it, in the folder it belongs in.
        const QString suggested = SuggestedSavePath();
        if (!suggested.isEmpty()) {
            dialog.setDirectory(QFileInfo(suggested).absolutePath());
            dialog.selectFile(QFileInfo(suggested).fileName());
        }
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
    KeepDialogFolder(*file);
    return true;
}

// "shows" for /home/me/shows/ as well as /home/me/shows; a drive or the
// root as it is.
static QString FolderName(const QString &path)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

// A file name made of a row's name: the characters no file name may hold
// on Windows (nor "/" anywhere) become "_", leading and trailing spaces and
// dots go, and a name Windows keeps for a device gets a "_".
static QString FileNameFromRow(const QString &rowName)
{
    QString name;
    for (const QChar c : rowName)
        name += (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c)) ? QChar(u'_') : c;
    name.truncate(100);
    while (!name.isEmpty() && (name.front() == u' ' || name.front() == u'.'))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'.'))
        name.chop(1);
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(name).hasMatch())
        name += u'_';
    return name.isEmpty() ? QString() : name + QStringLiteral(".ll");
}

QString FileActions::SuggestedSavePath() const
{
    if (!m_doc.Path().isEmpty())
        return m_doc.Path();
    const QString name = m_list->count() > 0 ? FileNameFromRow(m_list->item(0)->text()) : QString();
    return name.isEmpty() ? QString() : QDir(DialogFolder()).filePath(name);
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
    return m_doc.Path().isEmpty() ? SaveList() : SaveTo(m_doc.Path());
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
    const bool beside = m_doc.Sidecar().Save(path, &besideError);
    m_file.Saved(path);
    if (!beside) {
        // The list is in its file, the rest is not: still unsaved work.
        m_statusBar->showMessage(besideError);
        return false;
    }
    m_doc.MarkSaved();
    m_statusBar->showMessage(StatusSaved(saved, path));
    return true;
}

void FileActions::LoadList()
{
    if (!MayDiscard())
        return;
    QString path;
    if (!RunFileDialog(false, Tr("Laser List (*.ll);;All files (*.*)"), QString::fromLatin1(kOpenFailTitle),
                       QString::fromLatin1(kWrongCountOpen), &path))
        return;
    ReadList(path);
}

void FileActions::LoadImage()
{
    if (!MayDiscard())
        return;
    QString path;
    if (!RunFileDialog(false, Tr("Image File (*.bmp *.jpg *.png)"), QString::fromLatin1(kOpenFailTitle),
                       QString::fromLatin1(kWrongCountOpen), &path))
        return;
    ReadImage(path);
}

void FileActions::ImportPicture()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog dialog(m_window, Tr("Import picture"), DialogFolder(),
                       Tr("Pictures (%1);;All files (*.*)").arg(patterns.join(u' ')));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return;
    const QString path = dialog.selectedFiles().first();
    KeepDialogFolder(path);
    std::vector<LinePattern> rows;
    if (!AskPictureRows(m_window, path, AvailableMemory(), &rows))
        return;
    m_listButtons.Append(QStringLiteral("Import picture"), rows);
    m_statusBar->showMessage(StatusMade(static_cast<qsizetype>(rows.size()), path));
}

void FileActions::Open(const QString &path, const QString &note)
{
    switch (KindOfFile(path)) {
    case FileKind::List:
        if (MayDiscard(note))
            ReadList(path);
        return;
    case FileKind::Image:
        if (MayDiscard(note))
            ReadImage(path);
        return;
    case FileKind::Song:
        // The list stays: a song goes beside it.
        emit SongOpened(path);
        return;
    case FileKind::Folder:
        // Refused before the question about unsaved work: nothing would be opened.
        ShowInformation(m_window, QString::fromLatin1(kOpenFailTitle),
                        QStringLiteral("%1 is a folder, and a folder cannot be opened.\r\n"
                                       "Open a laser list, an image or a song from it.")
                            .arg(FolderName(path)));
        return;
    case FileKind::Other:
        ShowInformation(m_window, QString::fromLatin1(kOpenFailTitle),
                        QStringLiteral("%1 is not a laser list, an image or a song.").arg(QFileInfo(path).fileName()));
        return;
    }
}

// Reads a list file off the window's thread, with a progress dialog when it
// takes long; false when the user canceled.
static bool ReadListInBackground(QWidget *window, QStatusBar *statusBar, const QString &path, ElementList &into,
                                 ListFileResult *result)
{
    const QString label = QStringLiteral("Loading %1…").arg(QFileInfo(path).fileName());
    statusBar->showMessage(label);
    return LongWork::Run(window, label,
                         [&](WorkProgress &progress) { *result = ReadListFile(path, into, progress.Callback()); });
}

bool FileActions::ReadList(const QString &path)
{
    // The list the user has is replaced only once the whole file has read well.
    ElementList loaded;
    ListFileResult result;
    if (!ReadListInBackground(m_window, m_statusBar, path, loaded, &result) || result.outcome == ListFileOutcome::Canceled) {
        DropUnshownElements(loaded);
        m_statusBar->showMessage(StatusCanceled(path));
        return false;
    }
    m_statusBar->clearMessage();
    switch (result.outcome) {
    case ListFileOutcome::Done:
        break;
    case ListFileOutcome::CouldNotOpen:
    case ListFileOutcome::CouldNotRead:
    case ListFileOutcome::Canceled:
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
    m_file.Opened(path);
    m_statusBar->showMessage(StatusLoaded(count, path));
    // What the list keeps beside it (its music) comes with it, or goes when
    // it keeps nothing.
    const QStringList ignored = m_doc.Sidecar().Load(path);
    if (!ignored.isEmpty())
        m_statusBar->showMessage(ignored.join(QStringLiteral("; ")));
    return true;
}

// "3.2 GB", "640 MB"
static QString Megabytes(qint64 bytes)
{
    const double mb = double(bytes) / (1 << 20);
    return mb >= 1024 ? QStringLiteral("%1 GB").arg(mb / 1024, 0, 'f', 1) : QStringLiteral("%1 MB").arg(std::ceil(mb));
}

bool FileActions::ReadImage(const QString &path)
{
    const QString failTitle = QString::fromLatin1(kOpenFailTitle);
    const qint64 memory = AvailableMemory();
    // Qt refuses on its own to decode an image larger than this: no more
    // than memory holds, and more than its default of 256 MB where memory
    // holds more, so that a tall picture that fits can be read.
    QImageReader::setAllocationLimit(int(std::clamp<qint64>(memory >> 20, 1, std::numeric_limits<int>::max())));
    const QString rowName = Tr("Row");
    const QString label = QStringLiteral("Reading %1…").arg(QFileInfo(path).fileName());
    m_statusBar->showMessage(label);
    ElementList loaded;
    ImageFileResult result;
    const bool done = LongWork::Run(m_window, label,
                                    [&](WorkProgress &progress) {
                                        result = ReadImageFile(path, rowName, loaded, memory, progress.Callback());
                                    });
    if (!done || result.outcome == ImageFileOutcome::Canceled) {
        DropUnshownElements(loaded);
        m_statusBar->showMessage(StatusCanceled(path));
        return false;
    }
    m_statusBar->clearMessage();
    switch (result.outcome) {
    case ImageFileOutcome::Done:
        break;
    case ImageFileOutcome::Unreadable:
    case ImageFileOutcome::Canceled:
        ShowInformation(m_window, failTitle, QStringLiteral("Failed to load Imagefile!"));
        return false;
    case ImageFileOutcome::WrongWidth:
        ShowInformation(m_window, QStringLiteral("Wrong file size!"),
                        QStringLiteral("The image does not have a width of 100 pixel!"));
        return false;
    case ImageFileOutcome::TooLarge:
        ShowInformation(m_window, failTitle,
                        QStringLiteral("The image is too large!\r\nIts %1 rows would take about %2 of memory, "
                                       "and %3 are free.")
                            .arg(result.size.height())
                            .arg(Megabytes(result.neededBytes), Megabytes(memory)));
        return false;
    }
    const int rows = static_cast<int>(loaded.Size());
    m_listButtons.Replace(std::move(loaded), false, rows);
    // Made from a picture, the list belongs to no list file yet.
    m_file.Detached();
    m_statusBar->showMessage(StatusMade(rows, path));
    return true;
}

bool FileActions::Restore(const QString &recovery, const QString &sidecar)
{
    ElementList loaded;
    ListFileResult result;
    if (!ReadListInBackground(m_window, m_statusBar, recovery, loaded, &result) || result.outcome == ListFileOutcome::Canceled) {
        DropUnshownElements(loaded);
        m_statusBar->showMessage(QStringLiteral("Restoring canceled: the unsaved work is kept for the next start"));
        return false;
    }
    m_statusBar->clearMessage();
    if (result.outcome != ListFileOutcome::Done) {
        ShowInformation(m_window, QStringLiteral("Read error!"),
                        result.outcome == ListFileOutcome::ReadError ? ListReadErrorText(result.parse)
                                                                     : QStringLiteral("Could not open file!"));
        return false;
    }
    const qsizetype count = static_cast<qsizetype>(loaded.Size());
    m_listButtons.Replace(std::move(loaded), false, m_listButtons.NameCounter());
    const QStringList ignored = m_doc.Sidecar().PutWhole(sidecar, QFileInfo(recovery).absolutePath());
    m_statusBar->showMessage(ignored.isEmpty() ? QStringLiteral("Restored %1 of unsaved work").arg(ElementCount(count))
                                               : ignored.join(QStringLiteral("; ")));
    return true;
}
