#pragma once

#include "show/ShowSchedule.h"

#include <QTimer>

class EditedLine;
class ElementList;
class ProjectorConnection;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

// One step of any show: the row's line goes out as a frame, its name under
// "Current:", and the strip edits it. False, doing nothing, when the row has
// no element.
bool PlayRow(QListWidget *list, const ElementList &elements, ProjectorConnection &projector, QLabel *current,
             EditedLine &line, int row);

// A show: plays the rows of the list in order as frames to the projector at
// the rate typed, once or over and over, with the strip and "Current:"
// following it.
class ShowPlayer
{
public:
    struct Widgets
    {
        QWidget *window;
        QListWidget *list;
        QAbstractButton *showButton;
        QLineEdit *fps;
        QAbstractButton *repeat;
        QLabel *current;
    };
    ShowPlayer(const Widgets &widgets, const ElementList &elements, EditedLine &line,
               ProjectorConnection &projector);

    // Each timeout is one step; whoever owns the show connects it to Step.
    QTimer &Timer() { return m_timer; }
    bool IsRunning() const { return m_timer.isActive(); }

    // "Show List", or "STOP!" while a show runs. Stopping throws away the
    // frames still queued for the line, so nothing of the show arrives after.
    void StartOrStop();
    void Step();
    void Stop();
    // Stops any show, throws away what still waits to go out and sends one
    // all-dark frame at once.
    void Blackout();
    // "Test selected": the current row's line, once.
    void TestSelected();
    // Tells in the status bar when the show needs more than the link carries.
    void NoteCapacity();

private:
    Widgets m_ui;
    const ElementList &m_elements;
    EditedLine &m_line;
    ProjectorConnection &m_projector;
    QTimer m_timer;
    int m_index = 0;
    // When the steps are due; m_timer waits for the next one.
    ShowSchedule m_schedule;
};
