#pragma once

#include "sound/BeatDetect.h"
#include "sound/BeatMarks.h"
#include "sound/MusicShow.h"
#include "sound/MusicSidecar.h"
#include "sound/SongCache.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class EditedLine;
class ElementList;
class ListHistory;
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
// both. The song, offset, step choice and marks are part of the document:
// every change of them is a step of the list's history, and they are kept
// beside the list file (the part "music": <list>.music.json).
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
               ProjectorConnection &projector, ListHistory &history);
    ~MusicPanel() override;

    bool HasSong() const { return m_audio != nullptr; }
    bool IsRunning() const { return m_show.IsRunning(); }

    // "Music…": choose a song (a step; its beats are found in the background).
    void ChooseSong();
    bool LoadSong(const QString &path);
    // Show List / STOP! while a song is loaded.
    void StartOrStop();
    void Stop();
    // "Tap" or the T key while the song plays: a beat mark now.
    void Tap();
    void ClearBeats();
    void DetectAgain();

    // What is kept beside the list: the part "music" (see ListSidecar).
    bool MusicIsDefault() const;
    QJsonObject MusicPart(const QString &listFolder) const;
    // Puts the part as read (not a step); an empty one: no song, offset 0,
    // FPS. A song that moved is asked for once; the one chosen then is a step.
    QString PutMusicPart(const QJsonObject &part, const QString &listFolder);
    // An offset typed but not yet finished becomes its step.
    void FinishOffset();

    // What the history's steps put back (none of it is a step itself).
    // An empty path: no song.
    void PutSong(const QString &path, const std::vector<std::int64_t> &beats);
    void PutOffset(const QString &text);
    void PutStepByBeats(bool byBeats);
    void ChangeBeats(const BeatChange &change, bool forward);

private:
    void step(qint64 n);
    void songEnded();
    void putBeats(const std::vector<std::int64_t> &beats);
    void beatsFound(const std::vector<std::int64_t> &beats);
    void beatsEdited(const QString &step);
    MusicSettings settings() const;
    void showSongLabel();

    Widgets m_ui;
    const ElementList &m_elements;
    EditedLine &m_line;
    ProjectorConnection &m_projector;
    ListHistory &m_history;

    SongCache m_songs;
    std::shared_ptr<const AudioData> m_audio;
    QString m_songPath;
    std::vector<std::int64_t> m_beats;
    // The offset and the step choice as the history has them: a change
    // that differs is a new step.
    QString m_offset = QStringLiteral("0");
    bool m_byBeats = false;
    MusicShow m_show;
    BeatDetectJob m_detect;
    TapTempo m_tapTempo;
    QTimer m_playhead;
    bool m_showing = false;   // the window shows a show to music (STOP!)
};
