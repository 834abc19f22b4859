#include "VideoFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The strip's colours (src/editor/Preview.h), on black around the line.
static constexpr QRgb kLit = qRgb(255, 0, 0);
static constexpr QRgb kDark = qRgb(255, 255, 255);
static constexpr QRgb kBackground = qRgb(0, 0, 0);

VideoFormat VideoFormatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mp4"))
        return VideoFormat::Mp4;
    if (suffix == QLatin1String("webm"))
        return VideoFormat::WebM;
    return VideoFormat::Unknown;
}

const std::vector<VideoSize> &VideoSizes()
{
    static const std::vector<VideoSize> sizes{
        {1280, 720, "1280 × 720"},
        {1920, 1080, "1920 × 1080"},
        {800, 8, "800 × 8 (the strip)"},
    };
    return sizes;
}

std::vector<QRect> VideoCellRects(int width, int height)
{
    std::vector<QRect> cells;
    if (width <= 0 || height <= 0)
        return cells;
    // A cell is as high as it is wide; even, so that the line's edges fall
    // between the rows of colour that 4:2:0 video shares between two lines.
    int cellHeight = 2 * static_cast<int>(std::lround(width / (2.0 * kCellCount)));
    cellHeight = std::clamp(cellHeight, 1, height);
    const int top = (height - cellHeight) / 2 / 2 * 2;
    cells.reserve(kCellCount);
    for (int cell = 0; cell < kCellCount; ++cell) {
        const int left = static_cast<int>((std::int64_t(cell) * width + kCellCount / 2) / kCellCount);
        const int right = static_cast<int>((std::int64_t(cell + 1) * width + kCellCount / 2) / kCellCount);
        cells.emplace_back(left, top, right - left, cellHeight);
    }
    return cells;
}

void DrawVideoFrame(QImage &frame, const std::vector<QRect> &cells, const LinePattern &line)
{
    frame.fill(kBackground);
    for (std::size_t cell = 0; cell < cells.size() && cell < line.size(); ++cell) {
        const QRect &r = cells[cell];
        const QRgb colour = line[cell] != 0 ? kLit : kDark;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(frame.scanLine(y));
            std::fill(row + r.left(), row + r.left() + r.width(), colour);
        }
    }
}

std::vector<VideoRowRun> VideoRowRuns(const std::vector<VideoSpan> &spans, int fps)
{
    std::vector<VideoRowRun> runs;
    if (spans.empty() || fps <= 0)
        return runs;
    const std::int64_t endUs = spans.back().endUs;
    if (endUs <= 0)
        return runs;
    const std::int64_t frames = std::max<std::int64_t>(1, (endUs * fps + 500'000) / 1'000'000);
    std::size_t span = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        // Frame i is at i / fps seconds: the row whose span holds that time,
        // or the last one after the pass's end.
        const std::int64_t atScaled = i * 1'000'000;   // the time times fps
        while (span + 1 < spans.size() && spans[span].endUs * fps <= atScaled)
            ++span;
        const int row = spans[span].row;
        if (!runs.empty() && runs.back().row == row)
            ++runs.back().frames;
        else
            runs.push_back({row, 1});
    }
    return runs;
}

namespace {

QString AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// Where the file is written until it is whole: beside it, under a name of
// its own that no other file has.
QString MakeTemporaryFile(const QString &path, QString *error)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral("%1.%2.part").arg(path).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                           QLatin1Char('0'));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (file.exists())
            continue;
        *error = file.errorString();
        return QString();
    }
    *error = QStringLiteral("no name for a temporary file is free");
    return QString();
}

class Writer
{
public:
    Writer(const VideoSettings &settings, const VideoSound &sound) : m_settings(settings), m_sound(sound) {}
    ~Writer()
    {
        if (m_format) {
            if (m_format->pb)
                avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        sws_freeContext(m_scale);
        swr_free(&m_resample);
        if (m_fifo)
            av_audio_fifo_free(m_fifo);
        if (m_converted)
            av_freep(&m_converted[0]);
        av_freep(&m_converted);
        av_frame_free(&m_picture);
        av_frame_free(&m_samples);
        av_packet_free(&m_packet);
    }

    bool Open(const QString &file, VideoFormat format, QString *error);
    bool Picture(const LinePattern &line, QString *error);
    bool NextFrame(QString *error);
    bool Finish(QString *error);

private:
    bool OpenVideo(VideoFormat format, QString *error);
    bool OpenAudio(VideoFormat format, QString *error);
    bool Encode(AVCodecContext *codec, AVStream *stream, AVFrame *frame, QString *error);
    bool WriteFailed(int code, QString *error);
    // Encodes the sound up to `frames` of the video, or (at the end) to its very end.
    bool SoundUpTo(std::int64_t videoFrames, bool last, QString *error);
    bool FeedSong(QString *error);

    VideoSettings m_settings;
    VideoSound m_sound;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_video = nullptr;
    AVCodecContext *m_audio = nullptr;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    SwsContext *m_scale = nullptr;
    SwrContext *m_resample = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    AVFrame *m_picture = nullptr;
    AVFrame *m_samples = nullptr;
    AVPacket *m_packet = nullptr;
    uint8_t **m_converted = nullptr;   // resampled sound on its way to the queue
    int m_convertedRoom = 0;
    std::vector<float> m_chunk;
    QImage m_rgb;
    std::vector<QRect> m_cells;
    std::int64_t m_videoFrames = 0;
    std::int64_t m_soundSamples = 0;   // encoded, at the encoder's rate
    std::int64_t m_songFrame = 0;      // the song's next frame to resample (negative: silence before it)
    int m_frameSize = 0;
    bool m_headerWritten = false;
};

bool Writer::Open(const QString &file, VideoFormat format, QString *error)
{
    m_packet = av_packet_alloc();
    if (!m_packet) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    // The "file:" protocol: whatever the name holds, it is a file's name.
    const QByteArray url = "file:" + QFile::encodeName(file);
    const char *muxer = format == VideoFormat::Mp4 ? "mp4" : "webm";
    int code = avformat_alloc_output_context2(&m_format, nullptr, muxer, url.constData());
    if (code < 0 || !m_format) {
        *error = QStringLiteral("this computer's FFmpeg cannot write %1 files").arg(QString::fromLatin1(muxer).toUpper());
        return false;
    }
    if (!OpenVideo(format, error))
        return false;
    if (m_sound.audio && m_sound.audio->channels > 0 && m_sound.audio->sampleRate > 0 && !OpenAudio(format, error))
        return false;
    code = avio_open2(&m_format->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (code < 0) {
        *error = AvError(code);
        return false;
    }
    AVDictionary *options = nullptr;
    // The index at the front: a web page's player starts before all has arrived.
    if (format == VideoFormat::Mp4)
        av_dict_set(&options, "movflags", "+faststart", 0);
    code = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (code < 0)
        return WriteFailed(code, error);
    m_headerWritten = true;
    return true;
}

bool Writer::OpenVideo(VideoFormat format, QString *error)
{
    const char *name = format == VideoFormat::Mp4 ? "libx264" : "libvpx-vp9";
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        *error = QStringLiteral("this computer's FFmpeg has no %1 encoder (%2)")
                     .arg(format == VideoFormat::Mp4 ? QStringLiteral("H.264") : QStringLiteral("VP9"),
                          QString::fromLatin1(name));
        return false;
    }
    m_video = avcodec_alloc_context3(codec);
    m_videoStream = avformat_new_stream(m_format, nullptr);
    m_picture = av_frame_alloc();
    if (!m_video || !m_videoStream || !m_picture) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    m_video->width = m_settings.width;
    m_video->height = m_settings.height;
    m_video->time_base = AVRational{1, m_settings.fps};
    m_video->framerate = AVRational{m_settings.fps, 1};
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    m_video->gop_size = m_settings.fps * 5;   // a place to seek to every 5 s
    // What the colour conversion below writes: BT.601, limited range.
    m_video->colorspace = AVCOL_SPC_SMPTE170M;
    m_video->color_primaries = AVCOL_PRI_SMPTE170M;
    m_video->color_trc = AVCOL_TRC_SMPTE170M;
    m_video->color_range = AVCOL_RANGE_MPEG;
    m_video->thread_count = 0;
    if (format == VideoFormat::Mp4) {
        // Flat colours and long still stretches: quick settings keep them sharp.
        av_opt_set(m_video->priv_data, "preset", "veryfast", 0);
        av_opt_set(m_video->priv_data, "crf", "20", 0);
    } else {
        m_video->bit_rate = 0;   // constant quality
        av_opt_set(m_video->priv_data, "crf", "30", 0);
        av_opt_set(m_video->priv_data, "deadline", "good", 0);
        av_opt_set(m_video->priv_data, "cpu-used", "5", 0);
        av_opt_set(m_video->priv_data, "row-mt", "1", 0);
    }
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(m_video, codec, nullptr);
    if (code < 0) {
        *error = QStringLiteral("the %1 encoder refused a video of %2 × %3 at %4 frames a second: %5")
                     .arg(QString::fromLatin1(name))
                     .arg(m_settings.width)
                     .arg(m_settings.height)
                     .arg(m_settings.fps)
                     .arg(AvError(code));
        return false;
    }
    code = avcodec_parameters_from_context(m_videoStream->codecpar, m_video);
    if (code < 0) {
        *error = AvError(code);
        return false;
    }
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = m_video->framerate;

    m_picture->format = m_video->pix_fmt;
    m_picture->width = m_video->width;
    m_picture->height = m_video->height;
    code = av_frame_get_buffer(m_picture, 0);
    if (code < 0) {
        *error = AvError(code);
        return false;
    }
    // QImage's RGB32 is FFmpeg's RGB32: 0xffRRGGBB in the machine's order.
    m_scale = sws_getContext(m_settings.width, m_settings.height, AV_PIX_FMT_RGB32, m_settings.width,
                             m_settings.height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_scale) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    m_rgb = QImage(m_settings.width, m_settings.height, QImage::Format_RGB32);
    if (m_rgb.isNull()) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    m_cells = VideoCellRects(m_settings.width, m_settings.height);
    return true;
}

// Whether `format` is among the codec's sample formats.
static bool Takes(const AVCodec *codec, AVSampleFormat format)
{
    for (const AVSampleFormat *f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == format)
            return true;
    return false;
}

bool Writer::OpenAudio(VideoFormat format, QString *error)
{
    const AudioData &song = *m_sound.audio;
    const char *name = format == VideoFormat::Mp4 ? "aac" : "libopus";
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        *error = QStringLiteral("this computer's FFmpeg has no %1 encoder (%2)")
                     .arg(format == VideoFormat::Mp4 ? QStringLiteral("AAC") : QStringLiteral("Opus"),
                          QString::fromLatin1(name));
        return false;
    }
    m_audio = avcodec_alloc_context3(codec);
    m_audioStream = avformat_new_stream(m_format, nullptr);
    m_samples = av_frame_alloc();
    if (!m_audio || !m_audioStream || !m_samples) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    // The song's own rate where the encoder takes it (Opus takes 48 kHz).
    int rate = 48'000;
    for (const int *r = codec->supported_samplerates; r && *r; ++r)
        if (*r == song.sampleRate)
            rate = song.sampleRate;
    if (!codec->supported_samplerates)
        rate = song.sampleRate;
    const int channels = std::min(song.channels, 2);
    m_audio->sample_rate = rate;
    av_channel_layout_default(&m_audio->ch_layout, channels);
    m_audio->sample_fmt = Takes(codec, AV_SAMPLE_FMT_FLTP)  ? AV_SAMPLE_FMT_FLTP
                          : Takes(codec, AV_SAMPLE_FMT_FLT) ? AV_SAMPLE_FMT_FLT
                                                            : codec->sample_fmts[0];
    m_audio->bit_rate = channels == 2 ? 192'000 : 96'000;
    m_audio->time_base = AVRational{1, rate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(m_audio, codec, nullptr);
    if (code < 0) {
        *error = QStringLiteral("the %1 encoder refused the song's sound: %2").arg(QString::fromLatin1(name), AvError(code));
        return false;
    }
    code = avcodec_parameters_from_context(m_audioStream->codecpar, m_audio);
    if (code < 0) {
        *error = AvError(code);
        return false;
    }
    m_audioStream->time_base = m_audio->time_base;
    m_frameSize = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;

    m_samples->format = m_audio->sample_fmt;
    m_samples->sample_rate = rate;
    m_samples->nb_samples = m_frameSize;
    av_channel_layout_copy(&m_samples->ch_layout, &m_audio->ch_layout);
    code = av_frame_get_buffer(m_samples, 0);
    if (code < 0) {
        *error = AvError(code);
        return false;
    }
    AVChannelLayout in{};
    av_channel_layout_default(&in, song.channels);
    code = swr_alloc_set_opts2(&m_resample, &m_audio->ch_layout, m_audio->sample_fmt, rate, &in, AV_SAMPLE_FMT_FLT,
                               song.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (code < 0 || swr_init(m_resample) < 0) {
        *error = QStringLiteral("the song's sound cannot be converted for the %1 encoder").arg(QString::fromLatin1(name));
        return false;
    }
    m_fifo = av_audio_fifo_alloc(m_audio->sample_fmt, channels, m_frameSize * 4);
    if (!m_fifo) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    // The song's frame heard with the first picture.
    m_songFrame = static_cast<std::int64_t>(
        std::llround(static_cast<double>(m_sound.fromUs) * song.sampleRate / 1'000'000.0));
    return true;
}

bool Writer::WriteFailed(int code, QString *error)
{
    // A write that failed (a full disk) is noted in the file's context and
    // is what the user needs to hear, whatever the call made of it.
    if (m_format && m_format->pb && m_format->pb->error < 0)
        code = m_format->pb->error;
    *error = AvError(code);
    return false;
}

bool Writer::Encode(AVCodecContext *codec, AVStream *stream, AVFrame *frame, QString *error)
{
    int code = avcodec_send_frame(codec, frame);
    if (code < 0)
        return WriteFailed(code, error);
    for (;;) {
        code = avcodec_receive_packet(codec, m_packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            break;
        if (code < 0)
            return WriteFailed(code, error);
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        code = av_interleaved_write_frame(m_format, m_packet);
        if (code < 0 || m_format->pb->error < 0)
            return WriteFailed(code, error);
    }
    return true;
}

bool Writer::Picture(const LinePattern &line, QString *error)
{
    DrawVideoFrame(m_rgb, m_cells, line);
    // The encoder may still hold the picture before: this one goes elsewhere then.
    int code = av_frame_make_writable(m_picture);
    if (code < 0) {
        *error = AvError(code);
        return false;
    }
    const uint8_t *source[1] = {m_rgb.constBits()};
    const int stride[1] = {static_cast<int>(m_rgb.bytesPerLine())};
    sws_scale(m_scale, source, stride, 0, m_settings.height, m_picture->data, m_picture->linesize);
    return true;
}

bool Writer::NextFrame(QString *error)
{
    m_picture->pts = m_videoFrames++;
    if (!Encode(m_video, m_videoStream, m_picture, error))
        return false;
    return !m_audio || SoundUpTo(m_videoFrames, false, error);
}

bool Writer::FeedSong(QString *error)
{
    // A piece of the song (or of the silence around it), resampled into the queue.
    constexpr int kChunk = 4096;
    const AudioData &song = *m_sound.audio;
    const int channels = song.channels;
    m_chunk.assign(static_cast<std::size_t>(kChunk * channels), 0.0f);
    const std::int64_t songFrames = song.Frames();
    const std::int64_t from = std::clamp<std::int64_t>(m_songFrame, 0, songFrames);
    const std::int64_t to = std::clamp<std::int64_t>(m_songFrame + kChunk, 0, songFrames);
    if (to > from)
        std::copy(song.samples.begin() + from * channels, song.samples.begin() + to * channels,
                  m_chunk.begin() + (from - m_songFrame) * channels);
    m_songFrame += kChunk;

    const int room = swr_get_out_samples(m_resample, kChunk);
    if (room < 0) {
        *error = AvError(room);
        return false;
    }
    if (room > m_convertedRoom) {
        if (m_converted)
            av_freep(&m_converted[0]);
        av_freep(&m_converted);
        const int code = av_samples_alloc_array_and_samples(&m_converted, nullptr, m_audio->ch_layout.nb_channels,
                                                            room, m_audio->sample_fmt, 0);
        if (code < 0) {
            m_convertedRoom = 0;
            *error = AvError(code);
            return false;
        }
        m_convertedRoom = room;
    }
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(m_chunk.data())};
    int code = swr_convert(m_resample, m_converted, room, in, kChunk);
    if (code > 0)
        code = av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(m_converted), code);
    if (code < 0) {
        *error = AvError(code);
        return false;
    }
    return true;
}

bool Writer::SoundUpTo(std::int64_t videoFrames, bool last, QString *error)
{
    const int rate = m_audio->sample_rate;
    const std::int64_t target = videoFrames * rate / m_settings.fps;
    while (m_soundSamples < target) {
        const std::int64_t wanted = std::min<std::int64_t>(m_frameSize, target - m_soundSamples);
        if (wanted < m_frameSize && !last)
            break;   // the rest goes with the next picture
        while (av_audio_fifo_size(m_fifo) < wanted)
            if (!FeedSong(error))
                return false;
        int code = av_frame_make_writable(m_samples);
        if (code < 0) {
            *error = AvError(code);
            return false;
        }
        // The last frame of sound may be short where the encoder takes
        // that; otherwise silence fills it up.
        const bool shortLast = m_audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        m_samples->nb_samples = shortLast ? static_cast<int>(wanted) : m_frameSize;
        av_samples_set_silence(m_samples->extended_data, 0, m_frameSize, m_samples->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(m_samples->format));
        av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(m_samples->extended_data), static_cast<int>(wanted));
        m_samples->pts = m_soundSamples;
        m_soundSamples += wanted;
        if (!Encode(m_audio, m_audioStream, m_samples, error))
            return false;
    }
    return true;
}

bool Writer::Finish(QString *error)
{
    if (m_audio && !SoundUpTo(m_videoFrames, true, error))
        return false;
    if (!Encode(m_video, m_videoStream, nullptr, error))
        return false;
    if (m_audio && !Encode(m_audio, m_audioStream, nullptr, error))
        return false;
    int code = av_write_trailer(m_format);
    if (code < 0 || m_format->pb->error < 0)
        return WriteFailed(code, error);
    code = avio_closep(&m_format->pb);
    if (code < 0) {
        *error = AvError(code);
        return false;
    }
    return true;
}

} // namespace

VideoWriteResult WriteVideo(const QString &path, const VideoSettings &settings, const std::vector<VideoRun> &runs,
                            const VideoSound &sound, const std::function<bool(qint64 done, qint64 total)> &progress,
                            QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // The encoders' statistics and notes are for FFmpeg's own command line;
    // what fails is said through `error`.
    av_log_set_level(AV_LOG_ERROR);
    const VideoFormat format = VideoFormatOf(path);
    if (format == VideoFormat::Unknown) {
        *error = QStringLiteral("a video is written as MP4 (.mp4) or WebM (.webm)");
        return VideoWriteResult::Failed;
    }
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2 || settings.fps < 1
        || settings.fps > kMaxVideoFps) {
        *error = QStringLiteral("a video of %1 × %2 at %3 frames a second cannot be written")
                     .arg(settings.width)
                     .arg(settings.height)
                     .arg(settings.fps);
        return VideoWriteResult::Failed;
    }
    qint64 total = 0;
    for (const VideoRun &run : runs)
        total += std::max<std::int64_t>(run.frames, 0);
    if (total == 0) {
        *error = QStringLiteral("the video would have no frames");
        return VideoWriteResult::Failed;
    }
    const QString temporary = MakeTemporaryFile(path, error);
    if (temporary.isEmpty())
        return VideoWriteResult::Failed;

    VideoWriteResult result = VideoWriteResult::Written;
    {
        Writer writer(settings, sound);
        bool ok = writer.Open(temporary, format, error);
        qint64 done = 0;
        if (ok && progress && !progress(0, total))
            result = VideoWriteResult::Canceled;
        for (std::size_t i = 0; ok && result == VideoWriteResult::Written && i < runs.size(); ++i) {
            if (runs[i].frames <= 0)
                continue;
            ok = writer.Picture(runs[i].line, error);
            for (std::int64_t f = 0; ok && f < runs[i].frames; ++f) {
                ok = writer.NextFrame(error);
                ++done;
                if (ok && progress && !progress(done, total)) {
                    result = VideoWriteResult::Canceled;
                    break;
                }
            }
        }
        if (ok && result == VideoWriteResult::Written)
            ok = writer.Finish(error);
        if (!ok)
            result = VideoWriteResult::Failed;
    }
    if (result == VideoWriteResult::Written
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        result = VideoWriteResult::Failed;
    }
    if (result != VideoWriteResult::Written)
        QFile::remove(temporary);
    return result;
}
