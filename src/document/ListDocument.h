#pragma once

#include "RecentLists.h"
#include "RecoveryStore.h"

#include <QObject>
#include <QSettings>
#include <QString>

class ElementList;
class QListWidget;
class QMainWindow;
class QMenu;
class QStatusBar;
class QUndoCommand;
class ShowDocument;

// The show's file as the window shows it: its name in the title with the
// unsaved-changes mark, the work kept against a crash and offered back at
// the next start, the list files used last, and the window's size between
// runs.
class ListDocument : public QObject
{
    Q_OBJECT
public:
    ListDocument(QMainWindow *window, ShowDocument &document, const QListWidget &list, const ElementList &elements,
                 QStatusBar *statusBar, QMenu *recentMenu);
    // A clean end: the recovery goes; the window's size is kept.
    ~ListDocument() override;

    // The list's file: where Ctrl+S saves; empty when there is none.
    const QString &Path() const;
    // The list was read from, or written to, this list file.
    void Opened(const QString &path);
    void Saved(const QString &path);
    // The list belongs to no file any more (Load Image).
    void Detached();
    // The same as a step of the history (Clear list): its Undo gives the
    // list its file back.
    QUndoCommand *DetachStep();

    // The work kept against a crash, this window's and that of windows
    // that ended without saving.
    RecoveryStore &Recovery() { return m_recovery; }

signals:
    // A list chosen from "Recent lists", there still.
    void RecentChosen(const QString &path);

private:
    void WorkChanged();
    void ShowTitle();
    void ShowModified();
    void WriteRecovery();
    void FillRecentMenu();
    void OpenRecent(const QString &path);

    QMainWindow *m_window;
    ShowDocument &m_doc;
    const QListWidget &m_list;
    const ElementList &m_elements;
    QStatusBar *m_statusBar;
    QMenu *m_recentMenu;
    const QString m_baseTitle;
    QSettings m_settings;
    RecentLists m_recent;
    RecoveryStore m_recovery;
    RecoveryTimer m_recoveryTimer;
};
