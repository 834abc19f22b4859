#pragma once

#include <QString>

class ElementList;
class ListActions;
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
                UnsavedChanges &unsaved, QStatusBar *statusBar);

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
    QStatusBar *m_statusBar;
};
