#pragma once

#include "elements/Element.h"

class EditedLine;
class QString;
class QListWidget;
class QStatusBar;
class UnsavedChanges;

// What the list's own buttons do ("New", "Delete", "Clear list"), the row
// the strip follows, and replacing the whole list with loaded elements.
class ListActions
{
public:
    ListActions(QListWidget *list, ElementList &elements, EditedLine &line, UnsavedChanges &unsaved,
                QStatusBar *statusBar);

    void New();
    void Delete();
    // False when the user kept the list (answering Cancel about unsaved work).
    bool ClearList();
    void RowChanged(int row);
    void CountChanged(const QString &value);
    void SetSorted(bool sorted);

    // Throws the list away and shows `loaded` in its place, no row current.
    void Replace(ElementList &&loaded);
    void SetNameCounter(int value) { m_nameCounter = value; }

private:
    QListWidget *m_list;
    ElementList &m_elements;
    EditedLine &m_line;
    UnsavedChanges &m_unsaved;
    QStatusBar *m_statusBar;
    // Elements one "New" makes, and the number of the next default name.
    int m_newCount = 1;
    int m_nameCounter = 0;
};
