#pragma once

#include "sound/AudioFile.h"
#include "video/VideoFile.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QStatusBar;
class QWidget;
class ShowDocument;
struct ShowTiming;

// One pass of a show as a video is to be written: when each row is seen,
// at which rate, and the song that plays with it.
struct VideoShow
{
    // The rows of the pass as the show plays them from the chosen start
    // (rows of the list; times from the first row shown), in order.
    std::vector<VideoSpan> spans;
    // The video's frames a second (VideoFps).
    int fps = 30;
    // The song, or null for none: the video then has no sound track.
    std::shared_ptr<const AudioData> audio;
    // The song's position heard with the first frame, in microseconds.
    std::int64_t songFromUs = 0;
};

// The video's rate for a show: a Beats show at 60 frames a second, an FPS
// show at the rate typed, up to 60.
int VideoFps(bool beats, int typedFps);

// One pass of a show with this timing, from the chosen start, as the video
// shows it: the light on the song's own time (the offset, which times the
// projector against the speakers, has no part in a file), the song heard
// from the first row shown.
VideoShow VideoShowOf(const ShowTiming &timing, std::shared_ptr<const AudioData> audio);

// "Export video…": one pass of the show as an MP4 or WebM file, in the size
// the user picks (ComboVideoSize, in the dialog "Export video") and under
// the name they choose. The writing runs as the window's long work
// (LongWork): on a thread of its own, with a progress dialog that can cancel
// it, while STOP!, Blackout and Esc keep working; the file appears only once
// it is whole.
class VideoExport : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QWidget *window;
        QStatusBar *statusBar;
        QAction *action;   // disabled while an export runs
    };
    VideoExport(const Widgets &widgets, ShowDocument &document);

    void Export();

private:
    bool ChooseSize(const VideoShow &show, VideoSettings *settings);
    QString ChooseFile();
    void Write(const QString &path, const VideoSettings &settings, const VideoShow &show);

    Widgets m_ui;
    ShowDocument &m_doc;
    int m_sizeChoice = 0;   // the size chosen last, offered again
};
