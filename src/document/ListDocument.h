#pragma once

#include "RecentLists.h"
#include "history/UnsavedChanges.h"
#include "RecoveryStore.h"

#include <QSettings>
#include <QString>

#include <functional>

class QMainWindow;
class QMenu;
class QStatusBar;
class QUndoCommand;

// The list as a document: the file it belongs to (shown in the title with
// the unsaved-changes mark), the work kept against a crash and offered back
// at the next start, the list files used last, and the window's size
// between runs.
class ListDocument
{
public:
    struct Hooks
    {
        std::function<QByteArray()> listText;   // the list as a list file's text
        // What is kept beside the list, as one document for a list in
        // `folder`; empty when there is nothing.
        std::function<QByteArray(const QString &folder)> sidecarText;
        // Opens a list file or an image as if chosen in its dialog, asking
        // about unsaved work first.
        std::function<void(const QString &path)> open;
        // Reads a recovery (the list, what was beside it) into the
        // document; true when it read.
        std::function<bool(const QString &list, const QString &sidecar)> restore;
    };

    ListDocument(QMainWindow *window, UnsavedChanges &unsaved, QStatusBar *statusBar, QMenu *recentMenu,
                 Hooks hooks);
    // A clean end: the recovery goes; the window's size is kept.
    ~ListDocument();
    ListDocument(const ListDocument &) = delete;
    ListDocument &operator=(const ListDocument &) = delete;

    // The list's file: where Ctrl+S saves; empty when there is none.
    const QString &Path() const { return m_path; }
    // The list was read from, or written to, this list file.
    void Opened(const QString &path);
    void Saved(const QString &path);
    // The list belongs to no file any more (Load Image).
    void Detached();
    // The same as a step of the history (Clear list): its Undo gives the
    // list its file back.
    QUndoCommand *DetachStep();

    // At start: asks about the work of each window that ended without
    // saving ("Restore", "Discard", "Later"). True when work was restored.
    bool OfferRecovery();


private:
    void OnUnsaved(UnsavedChanges::Event event);
    void SetPath(const QString &path);
    void ShowTitle();
    void ShowModified();
    void WriteRecovery();
    void FillRecentMenu();
    void OpenRecent(const QString &path);

    QMainWindow *m_window;
    UnsavedChanges &m_unsaved;
    QStatusBar *m_statusBar;
    QMenu *m_recentMenu;
    Hooks m_hooks;
    const QString m_baseTitle;
    QString m_path;
    QSettings m_settings;
    RecentLists m_recent;
    RecoveryStore m_recovery;
    RecoveryTimer m_recoveryTimer;
};
