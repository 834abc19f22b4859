#include "MusicSidecar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFormat = 1;
// A sidecar is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

QString stepName(StepMode mode)
{
    return mode == StepMode::Beats ? QStringLiteral("beats") : QStringLiteral("fps");
}

} // namespace

QString MusicSidecarPath(const QString &listPath)
{
    return listPath + QStringLiteral(".music.json");
}

bool WriteMusicSidecar(const QString &listPath, const MusicSettings &settings, QString *error)
{
    const QDir listDir = QFileInfo(listPath).absoluteDir();
    const QString absolute = QFileInfo(settings.songPath).absoluteFilePath();
    QJsonArray beats;
    for (std::int64_t us : settings.beatsUs)
        beats.append(static_cast<double>(us) / 1000.0);   // ms, to the microsecond
    QJsonObject root{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("song"), listDir.relativeFilePath(absolute)},
        {QStringLiteral("songAbsolute"), absolute},
        {QStringLiteral("offsetMs"), static_cast<double>(settings.offsetMs)},
        {QStringLiteral("step"), stepName(settings.step)},
        {QStringLiteral("beatsMs"), beats},
    };
    QSaveFile file(MusicSidecarPath(listPath));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

SidecarRead ReadMusicSidecar(const QString &listPath, MusicSettings *settings, bool *songFound, QString *error)
{
    QFile file(MusicSidecarPath(listPath));
    if (!file.exists())
        return SidecarRead::Absent;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return SidecarRead::Unreadable;
    }
    if (file.size() > kMaxBytes) {
        *error = QStringLiteral("it is too large");
        return SidecarRead::Unreadable;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = parse.errorString();
        return SidecarRead::Unreadable;
    }
    const QJsonObject root = doc.object();
    const QJsonValue song = root.value(QLatin1String("song"));
    const QJsonValue absolute = root.value(QLatin1String("songAbsolute"));
    const QJsonValue offset = root.value(QLatin1String("offsetMs"));
    const QJsonValue step = root.value(QLatin1String("step"));
    const QJsonValue beats = root.value(QLatin1String("beatsMs"));
    if (!doc.isObject() || root.value(QLatin1String("format")).toInt() != kFormat || !song.isString()
        || !absolute.isString() || !offset.isDouble() || !beats.isArray()
        || (step.toString() != stepName(StepMode::Fps) && step.toString() != stepName(StepMode::Beats))) {
        *error = QStringLiteral("it is not a music file of this program");
        return SidecarRead::Unreadable;
    }
    // Offsets beyond a minute are no latency anyone has.
    if (std::fabs(offset.toDouble()) > 60'000) {
        *error = QStringLiteral("the offset is out of range");
        return SidecarRead::Unreadable;
    }
    MusicSettings read;
    read.offsetMs = std::llround(offset.toDouble());
    read.step = step.toString() == stepName(StepMode::Beats) ? StepMode::Beats : StepMode::Fps;
    for (const QJsonValue &b : beats.toArray()) {
        const double ms = b.toDouble(-1);
        if (!b.isDouble() || !(ms >= 0) || ms > 1e10) {
            *error = QStringLiteral("a beat mark is not a time");
            return SidecarRead::Unreadable;
        }
        read.beatsUs.push_back(std::llround(ms * 1000.0));
    }
    std::sort(read.beatsUs.begin(), read.beatsUs.end());

    const QString beside = QFileInfo(listPath).absoluteDir().absoluteFilePath(song.toString());
    if (!song.toString().isEmpty() && QFileInfo(beside).isFile()) {
        read.songPath = QDir::cleanPath(beside);
        *songFound = true;
    } else {
        read.songPath = absolute.toString();
        *songFound = QFileInfo(read.songPath).isFile();
    }
    *settings = std::move(read);
    return SidecarRead::Read;
}
