#pragma once

#include <QString>

#include <functional>

class ElementList;
class ListButtons;
class ListDocument;
class ListHistory;
class ListSidecar;
class QListWidget;
class QStatusBar;
class QWidget;
class UnsavedChanges;

// "Save list", "Load list" and "Load Image": their file dialogs and messages
// around the reading and writing that the element list does, with what is
// kept beside the list file; saving to the list's own file (Ctrl+S);
// opening a file named without a dialog (the command line, a drop, Recent
// lists).
class FileActions
{
public:
    FileActions(QWidget *window, QListWidget *list, ElementList &elements, ListButtons &listButtons,
                UnsavedChanges &unsaved, ListHistory &history, ListDocument &document, ListSidecar &sidecar,
                QStatusBar *statusBar);

    // "Save list" and Save As: the dialog. True when the list and what is
    // kept beside it were written.
    bool SaveList();
    // Ctrl+S: to the list's file without a dialog, or as "Save list" when
    // it has none.
    bool Save();
    void LoadList();
    void LoadImage();
    // A list file or an image, as if chosen in its dialog, after asking
    // about unsaved work (`note`: what the answers do, when it needs
    // saying); a song as the song; anything else is refused with a message.
    void Open(const QString &path, const QString &note = QString());
    // How a song given to open (a drop) is loaded: as "Music…" loads it.
    void SetSongOpener(std::function<void(const QString &songPath)> open) { m_openSong = std::move(open); }
    // Reads a recovery into the list and what is beside it (the caller
    // marks it unsaved).
    bool Restore(const QString &recovery, const QString &sidecar);

private:
    // Runs a file dialog; true with the single chosen file in *file.
    // Reports a wrong number of files itself. Saving, it offers
    // SuggestedSavePath.
    bool RunFileDialog(bool save, const QString &filter, const QString &failTitle, const QString &failText,
                       QString *file);
    // Where Save As proposes to save: the list's own file; without one, a
    // file named after the first row in the dialogs' folder; empty when
    // there is no row to name it by.
    QString SuggestedSavePath() const;
    bool SaveTo(const QString &path);
    // The file is read and the list replaced, or the user told why not.
    bool ReadList(const QString &path);
    bool ReadImage(const QString &path);

    QWidget *m_window;
    QListWidget *m_list;
    ElementList &m_elements;
    ListButtons &m_listButtons;
    UnsavedChanges &m_unsaved;
    ListHistory &m_history;
    ListDocument &m_document;
    ListSidecar &m_sidecar;
    QStatusBar *m_statusBar;
    std::function<void(const QString &)> m_openSong;
};
