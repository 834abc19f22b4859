#pragma once

#include <QObject>

#include <vector>

class ElementList;
class ListHistory;
class QLineEdit;
class QListWidget;
class QStatusBar;

// The rows' holds, the steps of a show each row stays: the field "Hold"
// shows the current row's and sets the selected rows' on Return; "Longer
// hold" and "Shorter hold" (+ and - on the list) change them by one. Each
// change is one step of the history.
class HoldEditing : public QObject
{
public:
    HoldEditing(QLineEdit *field, QListWidget *list, ElementList &elements, ListHistory &history,
                QStatusBar *statusBar);

    void SetFromField();
    void Longer();
    void Shorter();
    // Shows the current row's hold; the field is off while no row is current.
    void Refresh();

private:
    // The selected rows, or the current one when none is selected.
    std::vector<int> TargetRows() const;

    QLineEdit *m_field;
    QListWidget *m_list;
    ElementList &m_elements;
    ListHistory &m_history;
    QStatusBar *m_statusBar;
};
