#pragma once

#include <QString>

#include <functional>

class ElementList;
class ListActions;
class ListHistory;
class QListWidget;
class QStatusBar;
class QWidget;
class UnsavedChanges;

// "Save list", "Load list" and "Load Image": their file dialogs and messages
// around the reading and writing that the element list does.
class FileActions
{
public:
    FileActions(QWidget *window, QListWidget *list, ElementList &elements, ListActions &listActions,
                UnsavedChanges &unsaved, ListHistory &history, QStatusBar *statusBar);

    // What else belongs to a list file (its music) follows it: called with
    // the list file's path after it was written, and after it was read and
    // became the list.
    struct ListFileHooks
    {
        std::function<void(const QString &listPath)> afterSave;
        std::function<void(const QString &listPath)> afterLoad;
    };
    void SetListFileHooks(ListFileHooks hooks) { m_hooks = std::move(hooks); }

    // True when a file was written.
    bool SaveList();
    void LoadList();
    void LoadImage();

private:
    // Runs a file dialog; true with the single chosen file in *file.
    // Reports a wrong number of files itself.
    bool RunFileDialog(bool save, const QString &filter, const QString &failTitle, const QString &failText,
                       QString *file);

    QWidget *m_window;
    QListWidget *m_list;
    ElementList &m_elements;
    ListActions &m_listActions;
    UnsavedChanges &m_unsaved;
    ListHistory &m_history;
    QStatusBar *m_statusBar;
    ListFileHooks m_hooks;
};
