#pragma once

#include "elements/Element.h"

#include <functional>
#include <vector>

class EditedLine;
class QUndoCommand;
class ListHistory;
class QString;
class QListWidget;
class QStatusBar;
class UnsavedChanges;

// The rows selected in the list, top to bottom.
std::vector<int> SelectedRows(const QListWidget &list);

// What the list's own buttons do ("New", "Delete", "Clear list"), the row
// the strip follows, and replacing the whole list with loaded elements.
// Every change to the list is a step of the history.
class ListButtons
{
public:
    ListButtons(QListWidget *list, ElementList &elements, EditedLine &line, UnsavedChanges &unsaved,
                ListHistory &history, QStatusBar *statusBar);

    void New();
    void Delete();
    // False when the user kept the list (answering Cancel about unsaved
    // work). `alsoStep`, when given, makes a step that is part of it (the
    // list forgetting its file), or none.
    bool ClearList(const std::function<QUndoCommand *()> &alsoStep = nullptr);
    void RowChanged(int row);
    void CountChanged(const QString &value);
    void SetSorted(bool sorted);

    // Throws the list away and shows `loaded` in its place, no row current,
    // with a new history; `saved`: the list is a file's as it stands.
    void Replace(ElementList &&loaded, bool saved, int nameCounter);
    int NameCounter() const;

private:
    QListWidget *m_list;
    ElementList &m_elements;
    EditedLine &m_line;
    UnsavedChanges &m_unsaved;
    ListHistory &m_history;
    QStatusBar *m_statusBar;
    // Elements one "New" makes.
    int m_newCount = 1;
};
