#pragma once

#include "show/SongRequest.h"
#include "show/ShowTiming.h"

#include <QObject>
#include <QTimer>

#include <functional>

class EditedLine;
class ElementList;
class ElementRowDelegate;
class HoldEditing;
class ListHistory;
class MusicWaveView;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class ShowEngine;
class TimelineView;

// The timeline (the window's Timeline) and what it shares with the rest of
// the window: it lays out the list's rows with their holds at the FPS typed
// or along the song; the list's current row and the timeline's highlighted
// block follow each other; a drag of a block's edge is a step of the
// history; during a show the playhead moves and the list frames the row
// being played; a show starts from a block; the status bar says how long
// the show is. Along a song, the music view above shows the same part of it.
class TimelinePanel : public QObject
{
public:
    struct Widgets
    {
        TimelineView *view;
        QListWidget *list;
        ElementRowDelegate *rows;
        QLineEdit *fps;
        QAbstractButton *repeat;
        QLabel *length;
        MusicWaveView *music;
    };
    TimelinePanel(const Widgets &widgets, ElementList &elements, EditedLine &line, ShowEngine &show,
                  ListHistory &history, HoldEditing &holds);

    // Where the song and its steps come from (none: no song).
    void SetSongSettings(std::function<SongRequest()> settings);
    // The song, its marks or its steps changed.
    void SongSettingsChanged();
    // A line changed while it was drawn.
    void LineChanged();
    // Shift+Show List: a show from the current row (the first when none is).
    void PlayFromCurrentRow();

private:
    ShowTiming Timing() const;
    void ShowLength();
    void FollowInMusic();

    Widgets m_ui;
    ElementList &m_elements;
    EditedLine &m_line;
    ShowEngine &m_show;
    std::function<SongRequest()> m_songSettings;
    QTimer m_playhead;
};
