#pragma once

#include <QString>

#include <functional>

class ElementList;
class ListActions;
class ListDocument;
class ListHistory;
class QListWidget;
class QStatusBar;
class QWidget;
class UnsavedChanges;

// "Save list", "Load list" and "Load Image": their file dialogs and messages
// around the reading and writing that the element list does; saving to the
// list's own file (Ctrl+S); opening a file named without a dialog (the
// command line, a drop, Recent lists).
class FileActions
{
public:
    FileActions(QWidget *window, QListWidget *list, ElementList &elements, ListActions &listActions,
                UnsavedChanges &unsaved, ListHistory &history, ListDocument &document, QStatusBar *statusBar);

    // What else belongs to a list file (its music) follows it: called with
    // the list file's path after it was written, and after it was read and
    // became the list.
    struct ListFileHooks
    {
        std::function<void(const QString &listPath)> afterSave;
        std::function<void(const QString &listPath)> afterLoad;
        // A song given to open (a drop): loaded as "Music…" loads it.
        std::function<void(const QString &songPath)> openSong;
    };
    void SetListFileHooks(ListFileHooks hooks) { m_hooks = std::move(hooks); }

    // "Save list" and Save As: the dialog. True when a file was written.
    bool SaveList();
    // Ctrl+S: to the list's file without a dialog, or as "Save list" when
    // it has none.
    bool Save();
    void LoadList();
    void LoadImage();
    // A list file or an image, as if chosen in its dialog, after asking
    // about unsaved work; a song as the song; anything else is refused with
    // a message.
    void Open(const QString &path);
    // Reads a recovery into the list (the caller marks it unsaved).
    bool Restore(const QString &recovery);

private:
    // Runs a file dialog; true with the single chosen file in *file.
    // Reports a wrong number of files itself.
    bool RunFileDialog(bool save, const QString &filter, const QString &failTitle, const QString &failText,
                       QString *file);
    bool SaveTo(const QString &path);
    // The file is read and the list replaced, or the user told why not.
    bool ReadList(const QString &path);
    bool ReadImage(const QString &path);

    QWidget *m_window;
    QListWidget *m_list;
    ElementList &m_elements;
    ListActions &m_listActions;
    UnsavedChanges &m_unsaved;
    ListHistory &m_history;
    ListDocument &m_document;
    QStatusBar *m_statusBar;
    ListFileHooks m_hooks;
};
