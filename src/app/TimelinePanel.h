#pragma once

#include <QObject>
#include <QTimer>

class EditedLine;
class ElementList;
class HoldEditing;
class ListHistory;
class MusicWaveView;
class QLabel;
class QListWidget;
class ShowDocument;
class ShowEngine;
class TimelineView;

// The timeline (the window's Timeline) and what it shares with the rest of
// the window: it lays out the show's rows with their holds at the FPS typed
// or along the song; the list's current row and the timeline's highlighted
// block follow each other; a drag of a block's edge is a step of the
// history; during a show the playhead moves; a show starts from a block; the
// status bar says how long the show is. Along a song, the music view above
// shows the same part of it.
class TimelinePanel : public QObject
{
public:
    struct Widgets
    {
        TimelineView *view;
        QListWidget *list;
        QLabel *length;
        MusicWaveView *music;
    };
    TimelinePanel(const Widgets &widgets, ShowDocument &document, ElementList &elements, EditedLine &line,
                  ShowEngine &show, ListHistory &history, HoldEditing &holds);

    // Shift+Show List: a show from the current row (the first when none is).
    void PlayFromCurrentRow();

private:
    void ShowLength();
    void FollowInMusic();

    Widgets m_ui;
    ElementList &m_elements;
    EditedLine &m_line;
    ShowEngine &m_show;
    QTimer m_playhead;
};
