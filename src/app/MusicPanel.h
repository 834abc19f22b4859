#pragma once

#include "sound/BeatDetect.h"
#include "sound/BeatMarks.h"
#include "show/MusicShow.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class EditedLine;
class ElementList;
class MusicWaveView;
class ProjectorConnection;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QStatusBar;
class QWidget;

// The "Music" group: the song, its beat marks and the show to it. While a
// song is loaded, Show List plays it and the rows follow the audio clock,
// one per frame interval or one per beat; STOP! and the song's end stop
// both. The song, offset, step choice and marks are kept beside the list
// file (<list>.music.json).
class MusicPanel : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QWidget *window;
        QStatusBar *statusBar;
        QListWidget *list;
        QAbstractButton *showButton;
        QLineEdit *fps;
        QAbstractButton *repeat;
        QLabel *current;
        QLabel *song;
        QLineEdit *offset;
        QAbstractButton *stepFps;
        QAbstractButton *stepBeats;
        MusicWaveView *view;
    };
    MusicPanel(const Widgets &widgets, const ElementList &elements, EditedLine &line,
               ProjectorConnection &projector);
    ~MusicPanel() override;

    bool HasSong() const { return m_audio != nullptr; }
    bool IsRunning() const { return m_show.IsRunning(); }

    // "Music…": choose a song.
    void ChooseSong();
    bool LoadSong(const QString &path);
    // Show List / STOP! while a song is loaded.
    void StartOrStop();
    void Stop();
    // "Tap" or the T key while the song plays: a beat mark now.
    void Tap();
    void ClearBeats();
    void DetectAgain();

    // Called by the list-file code after a list was saved to / loaded from `listPath`.
    void ListSaved(const QString &listPath);
    void ListLoaded(const QString &listPath);

private:
    void step(qint64 n);
    void songEnded();
    void setBeats(std::vector<std::int64_t> beats);
    void showSongLabel();

    Widgets m_ui;
    const ElementList &m_elements;
    EditedLine &m_line;
    ProjectorConnection &m_projector;

    std::shared_ptr<const AudioData> m_audio;
    QString m_songPath;
    std::vector<std::int64_t> m_beats;
    MusicShow m_show;
    BeatDetectJob m_detect;
    TapTempo m_tapTempo;
    QTimer m_playhead;
    bool m_showing = false;   // the window shows a show to music (STOP!)
};
