#include "MusicSidecar.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFormat = 1;

QString stepName(StepMode mode)
{
    return mode == StepMode::Beats ? QStringLiteral("beats") : QStringLiteral("fps");
}

// Steps per beat as a number: 0.5 is one step every two beats.
double stepsPerBeat(BeatDivision division)
{
    return double(division.steps) / division.beats;
}

// The divisions the Music group offers.
const BeatDivision kDivisions[] = {{1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {8, 1}};

} // namespace

QJsonObject MusicSettingsJson(const MusicSettings &settings, const QString &listFolder)
{
    QString relative, absolute;
    if (!settings.songPath.isEmpty()) {
        absolute = QFileInfo(settings.songPath).absoluteFilePath();
        relative = QDir(listFolder).relativeFilePath(absolute);
    }
    QJsonArray beats;
    for (std::int64_t us : settings.beatsUs)
        beats.append(static_cast<double>(us) / 1000.0);   // ms, to the microsecond
    QJsonObject json{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("song"), relative},
        {QStringLiteral("songAbsolute"), absolute},
        {QStringLiteral("offsetMs"), static_cast<double>(settings.offsetMs)},
        {QStringLiteral("step"), stepName(settings.step)},
        {QStringLiteral("stepsPerBeat"), stepsPerBeat(settings.division)},
        {QStringLiteral("beatsMs"), beats},
    };
    // Tells the song found again from another one of the same name.
    if (settings.songUs > 0 && !settings.songPath.isEmpty())
        json.insert(QStringLiteral("songMs"), static_cast<double>(settings.songUs) / 1000.0);
    return json;
}

bool ReadMusicSettings(const QJsonObject &root, const QString &listFolder, MusicSettings *settings,
                       bool *songFound, QString *error)
{
    const QJsonValue song = root.value(QLatin1String("song"));
    const QJsonValue absolute = root.value(QLatin1String("songAbsolute"));
    const QJsonValue offset = root.value(QLatin1String("offsetMs"));
    const QJsonValue step = root.value(QLatin1String("step"));
    const QJsonValue beats = root.value(QLatin1String("beatsMs"));
    if (root.value(QLatin1String("format")).toInt() != kFormat || !song.isString() || !absolute.isString()
        || !offset.isDouble() || !beats.isArray()
        || (step.toString() != stepName(StepMode::Fps) && step.toString() != stepName(StepMode::Beats))) {
        *error = QStringLiteral("it is not a music file of this program");
        return false;
    }
    // Offsets beyond a minute are no latency anyone has.
    if (std::fabs(offset.toDouble()) > 60'000) {
        *error = QStringLiteral("the offset is out of range");
        return false;
    }
    MusicSettings read;
    // Older files have no steps per beat: one a beat, as then.
    const QJsonValue perBeat = root.value(QLatin1String("stepsPerBeat"));
    if (!perBeat.isUndefined()) {
        const auto known = std::find_if(std::begin(kDivisions), std::end(kDivisions), [&](BeatDivision division) {
            return perBeat.isDouble() && perBeat.toDouble() == stepsPerBeat(division);
        });
        if (known == std::end(kDivisions)) {
            *error = QStringLiteral("the steps per beat are none of the choices");
            return false;
        }
        read.division = *known;
    }
    read.offsetMs = std::llround(offset.toDouble());
    read.step = step.toString() == stepName(StepMode::Beats) ? StepMode::Beats : StepMode::Fps;
    for (const QJsonValue &b : beats.toArray()) {
        const double ms = b.toDouble(-1);
        if (!b.isDouble() || !(ms >= 0) || ms > 1e10) {
            *error = QStringLiteral("a beat mark is not a time");
            return false;
        }
        read.beatsUs.push_back(std::llround(ms * 1000.0));
    }
    std::sort(read.beatsUs.begin(), read.beatsUs.end());
    // Older files have no length; one that is not a length is not known.
    const double songMs = root.value(QLatin1String("songMs")).toDouble(0);
    if (songMs > 0 && songMs < 1e10)
        read.songUs = std::llround(songMs * 1000.0);

    const QString beside = QDir(listFolder).absoluteFilePath(song.toString());
    if (!song.toString().isEmpty() && QFileInfo(beside).isFile()) {
        read.songPath = QDir::cleanPath(beside);
        *songFound = true;
    } else {
        // No song at all is found as it is.
        read.songPath = absolute.toString();
        *songFound = read.songPath.isEmpty() || QFileInfo(read.songPath).isFile();
    }
    *settings = std::move(read);
    return true;
}
