#pragma once

#include "elements/Element.h"

#include <vector>

class EditedLine;
class QUndoCommand;
class ListHistory;
class QString;
class QListWidget;
class QStatusBar;

// The rows selected in the list, top to bottom.
std::vector<int> SelectedRows(const QListWidget &list);

// What the list's own buttons do ("New", "Delete", "Clear list"), the row
// the strip follows, and replacing the whole list with loaded elements.
// Every change to the list is a step of the history.
class ListButtons
{
public:
    ListButtons(QListWidget *list, ElementList &elements, EditedLine &line, ListHistory &history,
                QStatusBar *statusBar);

    void New();
    // Rows with these lines at the end of the list, named as "New" names
    // them, as one step called `text`; all of them highlighted, the last current.
    void Append(const QString &text, const std::vector<LinePattern> &lines);
    void Delete();
    // `alsoStep`, when given, is a step that is part of it (the list
    // forgetting its file).
    void ClearList(QUndoCommand *alsoStep = nullptr);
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
    ListHistory &m_history;
    QStatusBar *m_statusBar;
    // Elements one "New" makes.
    int m_newCount = 1;
};
