#pragma once

// Videos read back with FFmpeg's own tools: ffprobe for the streams,
// ffmpeg for the pictures and the sound.

#include <QByteArray>
#include <QDebug>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>
#include <vector>

namespace lumiplex_test {

inline QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok)
        qWarning() << program << arguments << process.readAllStandardError();
    return process.readAllStandardOutput();
}

struct Probe
{
    QString videoCodec;
    QString audioCodec;   // empty: no sound
    int width = 0;
    int height = 0;
    int frames = 0;
    QString rate;
    double videoSeconds = 0;
    double audioSeconds = 0;
    int streams = 0;
};

inline Probe probe(const QString &path)
{
    bool ok = false;
    const QByteArray json = runTool(QStringLiteral("ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                 QStringLiteral("-show_entries"),
                                 QStringLiteral("stream=codec_type,codec_name,width,height,nb_read_frames,r_frame_rate,"
                                                "duration:stream_tags=DURATION"),
                                 QStringLiteral("-of"), QStringLiteral("json"), path},
                                &ok);
    Probe p;
    if (!ok)
        return p;
    // WebM keeps a stream's length as a tag ("00:00:01.000000000").
    auto seconds = [](const QJsonObject &stream) {
        if (stream.contains(QLatin1String("duration")))
            return stream.value(QLatin1String("duration")).toString().toDouble();
        const QStringList parts =
            stream.value(QLatin1String("tags")).toObject().value(QLatin1String("DURATION")).toString().split(u':');
        return parts.size() == 3 ? parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble() : -1.0;
    };
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value(QLatin1String("streams")).toArray();
    p.streams = streams.size();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QLatin1String("codec_type")).toString() == QLatin1String("video")) {
            p.videoCodec = stream.value(QLatin1String("codec_name")).toString();
            p.width = stream.value(QLatin1String("width")).toInt();
            p.height = stream.value(QLatin1String("height")).toInt();
            p.frames = stream.value(QLatin1String("nb_read_frames")).toString().toInt();
            p.rate = stream.value(QLatin1String("r_frame_rate")).toString();
            p.videoSeconds = seconds(stream);
        } else {
            p.audioCodec = stream.value(QLatin1String("codec_name")).toString();
            p.audioSeconds = seconds(stream);
        }
    }
    return p;
}

// Every picture of the video, decoded as RGB.
inline std::vector<QImage> decodePictures(const QString &path, int width, int height)
{
    bool ok = false;
    const QByteArray raw = runTool(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                // Each picture once, as stored: WebM's times
                                // in whole milliseconds would otherwise have
                                // some shown twice at 60 FPS.
                                QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                                QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                QStringLiteral("rgb24"), QStringLiteral("-")},
                               &ok);
    std::vector<QImage> pictures;
    const qsizetype size = qsizetype(width) * height * 3;
    for (qsizetype at = 0; ok && at + size <= raw.size(); at += size)
        pictures.push_back(QImage(reinterpret_cast<const uchar *>(raw.constData() + at), width, height, width * 3,
                                  QImage::Format_RGB888)
                               .copy());
    return pictures;
}

// The sound, decoded and mixed to mono at 48 kHz.
inline std::vector<float> decodeSound(const QString &path)
{
    bool ok = false;
    const QByteArray raw = runTool(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"),
                                QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"),
                                QStringLiteral("f32le"), QStringLiteral("-")},
                               &ok);
    std::vector<float> samples(static_cast<std::size_t>(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace lumiplex_test
