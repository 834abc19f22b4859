#pragma once

#include <QObject>

#include <vector>

class HoldEditing;
class SequenceEditing;
class ListHistory;
class QAction;
class QMainWindow;
class QPoint;
class Ui_MainApp;

// The "Bearbeiten" menu: every command that edits the list or its lines,
// with its keys; the list's context menu with the ones that act on rows;
// and the tool tips that name each button's and command's keys.
class EditMenu : public QObject
{
public:
    EditMenu(QMainWindow *window, Ui_MainApp &ui, ListHistory &history, SequenceEditing &editing,
             HoldEditing &holds);

    // The list's context menu at this point of its viewport.
    void ShowRowMenu(const QPoint &at);

private:
    QAction *Add(const char *name, const QString &text, const QString &tip, const QList<QKeySequence> &keys,
                 bool listOnly = false);

    QMainWindow *m_window;
    Ui_MainApp &m_ui;
    std::vector<QAction *> m_rowActions;
};
