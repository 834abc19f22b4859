#pragma once

#include "sound/BeatDetect.h"
#include "sound/BeatMarks.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

struct AudioData;
class ListHistory;
class MusicWaveView;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QWidget;
class ShowDocument;
class ShowEngine;

// The "Music" group: the show's song and its beat marks as the document has
// them. While a song is loaded, the show plays to it: the rows follow the
// audio clock, at the FPS or on the beats (divided into the steps per beat).
// Every change the user makes here is a step of the history; the group
// shows what the document holds, whoever changed it.
class MusicPanel : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QWidget *window;
        QStatusBar *statusBar;
        QLabel *song;
        QLineEdit *offset;
        QAbstractButton *stepFps;
        QAbstractButton *stepBeats;
        QComboBox *stepsPerBeat;
        MusicWaveView *view;
    };
    MusicPanel(const Widgets &widgets, ShowDocument &document, ShowEngine &show, ListHistory &history);
    ~MusicPanel() override;

    // "Music…": choose a song (a step; its beats are found in the background).
    void ChooseSong();
    bool LoadSong(const QString &path);
    // "Tap" or the T key while the song plays: a beat mark now.
    void Tap();
    void ClearBeats();
    void DetectAgain();

private:
    // The document changed: the group shows it.
    void ShowSong();
    void ShowBeats();
    void ShowSettings();
    // An offset typed but not yet finished becomes its step.
    void FinishOffset();
    void BeatsFound(const std::vector<std::int64_t> &beats);
    void MarksEdited(const QString &step);
    // The list's song was not where the list said: asked for once.
    void FindSong(const QString &path);
    // The song chosen is the list's missing one come back: its length is
    // the one the list kept.
    bool FoundAgain(const AudioData &audio) const;

    Widgets m_ui;
    ShowDocument &m_doc;
    ShowEngine &m_show;
    ListHistory &m_history;
    // The offset as the document had it when the field last showed it: the
    // field is set again only when that changes, not while it is typed in.
    QString m_offsetShown;
    // The count of marks the status bar shows, kept up with the marks as
    // long as it is shown.
    QString m_countSaid;
    BeatDetectJob m_detect;
    TapTempo m_tapTempo;
    QTimer m_playhead;
};
