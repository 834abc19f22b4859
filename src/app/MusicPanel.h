#pragma once

#include "show/ShowEngine.h"
#include "sound/BeatDetect.h"
#include "sound/BeatMarks.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class MusicWaveView;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QStatusBar;
class QWidget;

// The "Music" group: the song and its beat marks. While a song is loaded,
// the show plays to it (see SongRequest): the rows follow the audio clock,
// one per frame interval or one per beat. The song, offset, step choice and
// marks are kept beside the list file (<list>.music.json).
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
    MusicPanel(const Widgets &widgets, ShowEngine &show);
    ~MusicPanel() override;

    bool HasSong() const { return m_audio != nullptr; }
    // What a show about to start plays to: nothing without a song; refused,
    // with the reason told, when the group's fields do not make a show.
    SongRequest Request();
    // The same without a word to the user, for laying the show out: an
    // offset that is no number counts as 0.
    SongRequest Settings() const;

    // "Music…": choose a song.
    void ChooseSong();
    bool LoadSong(const QString &path);
    // "Tap" or the T key while the song plays: a beat mark now.
    void Tap();
    void ClearBeats();
    void DetectAgain();

    // Called by the list-file code after a list was saved to / loaded from `listPath`.
    void ListSaved(const QString &listPath);
    void ListLoaded(const QString &listPath);

signals:
    // Something that moves the steps changed: the song, its marks, the
    // start, FPS or Beats, the steps per beat.
    void SettingsChanged();

private:
    void SetBeats(std::vector<std::int64_t> beats);
    void ShowSongLabel();

    Widgets m_ui;
    ShowEngine &m_show;

    std::shared_ptr<const AudioData> m_audio;
    QString m_songPath;
    std::vector<std::int64_t> m_beats;
    BeatDetectJob m_detect;
    TapTempo m_tapTempo;
    QTimer m_playhead;
};
