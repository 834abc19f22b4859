#pragma once

#include "show/MusicSidecar.h"
#include "show/ShowEngine.h"
#include "sound/BeatDetect.h"
#include "sound/BeatMarks.h"
#include "sound/SongCache.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class ListHistory;
class MusicWaveView;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStatusBar;
class QWidget;

// The "Music" group: the song and its beat marks. While a song is loaded,
// the show plays to it (see SongRequest): the rows follow the audio clock,
// at the FPS or on the beats (divided into the steps per beat). The song,
// offset, step choice, steps per beat and marks are part of the document:
// every change of them is a step of the list's history, and they are kept
// beside the list file (the part "music").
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
    MusicPanel(const Widgets &widgets, ShowEngine &show, ListHistory &history);
    ~MusicPanel() override;

    bool HasSong() const { return m_audio != nullptr; }
    // What a show about to start plays to: nothing without a song; refused,
    // with the reason told, when the group's fields do not make a show.
    SongRequest Request();
    // The same without a word to the user, for laying the show out: an
    // offset that is no number counts as 0.
    SongRequest Settings() const;

    // "Music…": choose a song (a step; its beats are found in the background).
    void ChooseSong();
    bool LoadSong(const QString &path);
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
    void PutStepsPerBeat(const QString &choice);
    void ChangeBeats(const BeatChange &change, bool forward);

signals:
    // Something that moves the steps changed: the song, its marks, the
    // start, FPS or Beats, the steps per beat.
    void SettingsChanged();

private:
    void PutBeats(const std::vector<std::int64_t> &beats);
    void BeatsFound(const std::vector<std::int64_t> &beats);
    void BeatsEdited(const QString &step);
    // The music as it is kept beside the list.
    MusicSettings Kept() const;
    void ShowSongLabel();

    Widgets m_ui;
    ShowEngine &m_show;
    ListHistory &m_history;

    SongCache m_songs;
    std::shared_ptr<const AudioData> m_audio;
    QString m_songPath;
    std::vector<std::int64_t> m_beats;
    // The offset, the step choice and the steps per beat as the history has
    // them: a change that differs is a new step.
    QString m_offset = QStringLiteral("0");
    bool m_byBeats = false;
    QString m_perBeat = QStringLiteral("1");
    // A tap's mark plays at once in a show on beats.
    bool m_tapping = false;
    BeatDetectJob m_detect;
    TapTempo m_tapTempo;
    QTimer m_playhead;
};
