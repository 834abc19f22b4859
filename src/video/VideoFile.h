#pragma once

#include "base/LinePattern.h"
#include "sound/AudioFile.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The show as a video to share: each frame the line as the preview strip
// draws it (lit red, dark white), scaled to the video's size on black, with
// the part of the song that plays with it.

enum class VideoFormat { Unknown, Mp4, WebM };

// By the file name's ending: ".mp4" (H.264 and AAC) or ".webm" (VP9 and
// Opus), in any case.
VideoFormat VideoFormatOf(const QString &path);

struct VideoSettings
{
    int width = 1280;
    int height = 720;
    int fps = 30;   // frames a second, 1 to 60
};

// The sizes offered: 1280 x 720, 1920 x 1080 and the strip's own 800 x 8.
struct VideoSize
{
    int width = 0;
    int height = 0;
    const char *caption = "";
};
const std::vector<VideoSize> &VideoSizes();

// The highest rate a video is written at.
constexpr int kMaxVideoFps = 60;

// The line on a frame of this size: the cells' blocks, left to right, as
// wide as the frame (each cell its share of the width, rounded to whole
// pixels) and one cell's width high, across the middle.
std::vector<QRect> VideoCellRects(int width, int height);
// One frame's picture (RGB32): black, the line's cells on it.
void DrawVideoFrame(QImage &frame, const std::vector<QRect> &cells, const LinePattern &line);

// A line and how many frames in a row it shows.
struct VideoRun
{
    LinePattern line{};
    std::int64_t frames = 0;
};

// When the rows of a pass are seen, as the show plays them.
struct VideoSpan
{
    int row = 0;
    std::int64_t startUs = 0;   // from the first row shown
    std::int64_t endUs = 0;
};
// A row and how many frames in a row it shows.
struct VideoRowRun
{
    int row = 0;
    std::int64_t frames = 0;
};
// The spans (in order, each starting where the one before ends) as frames
// at `fps`: frame i shows the row on the projector at i / fps seconds, and
// the video lasts the pass's length rounded to the nearest frame (at least
// one frame where the pass has any length). A row shorter than a frame may
// fall between two frames' times and not be seen; runs of frames of one row
// are one run.
std::vector<VideoRowRun> VideoRowRuns(const std::vector<VideoSpan> &spans, int fps);

// The song that plays with the video: `audio` from the position `fromUs`
// (microseconds into the song; before its start, and after its end, is
// silence) is heard with the first frame. No audio: no sound track.
struct VideoSound
{
    std::shared_ptr<const AudioData> audio;
    std::int64_t fromUs = 0;
};

enum class VideoWriteResult { Written, Canceled, Failed };

// Writes the runs, one after another, as a video file at `path` (MP4 or
// WebM by its ending), with FFmpeg's libraries. The file is written under a
// temporary name beside `path` and takes its place only once it is whole; a
// file that was at `path` stays as it was until then, and when the writing
// fails or is canceled, nothing is left behind. `progress` (may be empty) is
// told the frames written of all of them and may stop the writing by
// answering false (Canceled). On failure `error` says why in plain words.
VideoWriteResult WriteVideo(const QString &path, const VideoSettings &settings, const std::vector<VideoRun> &runs,
                            const VideoSound &sound,
                            const std::function<bool(qint64 done, qint64 total)> &progress, QString *error);
