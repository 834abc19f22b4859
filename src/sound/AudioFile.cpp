#include "AudioFile.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>

namespace {

// libsndfile takes a file name in the system's encoding; QFile::encodeName
// gives exactly that.
struct SndFile
{
    SNDFILE *file = nullptr;
    ~SndFile()
    {
        if (file)
            sf_close(file);
    }
};

QString sndError(SNDFILE *file)
{
    return QString::fromLocal8Bit(sf_strerror(file));
}

} // namespace

bool IsSongFile(const QString &path)
{
    SF_INFO info{};
    SndFile in;
    in.file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    return in.file && info.channels > 0 && info.samplerate > 0;
}

std::shared_ptr<const AudioData> LoadAudioFile(const QString &path, QString *error,
                                               const std::function<bool(qint64, qint64)> &progress)
{
    SF_INFO info{};
    SndFile in;
    in.file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!in.file) {
        *error = sndError(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        *error = QStringLiteral("The file holds no sound.");
        return nullptr;
    }
    // Stereo in the file limits the channels kept; more are folded into two.
    const int outChannels = std::min(info.channels, 2);
    auto audio = std::make_shared<AudioData>();
    audio->channels = outChannels;
    audio->sampleRate = info.samplerate;
    if (info.frames > 0)
        audio->samples.reserve(static_cast<std::size_t>(info.frames) * outChannels);

    // MP3 and Ogg may not know their length up front: read until the end.
    constexpr sf_count_t kChunk = 16384;
    std::vector<float> chunk(static_cast<std::size_t>(kChunk) * info.channels);
    const qint64 total = info.frames > 0 && info.frames < SF_COUNT_MAX ? qint64(info.frames) : 0;
    qint64 decoded = 0;
    for (;;) {
        if (progress && !progress(decoded, total)) {
            *error = QStringLiteral("Canceled.");
            return nullptr;
        }
        const sf_count_t got = sf_readf_float(in.file, chunk.data(), kChunk);
        if (got <= 0)
            break;
        decoded += got;
        if (info.channels == outChannels) {
            audio->samples.insert(audio->samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
            continue;
        }
        // Channels 0, 2, 4, ... to the left, 1, 3, 5, ... to the right.
        for (sf_count_t f = 0; f < got; ++f) {
            const float *frame = chunk.data() + f * info.channels;
            float left = 0, right = 0;
            int nLeft = 0, nRight = 0;
            for (int c = 0; c < info.channels; ++c) {
                if (c % 2 == 0) {
                    left += frame[c];
                    ++nLeft;
                } else {
                    right += frame[c];
                    ++nRight;
                }
            }
            audio->samples.push_back(left / nLeft);
            audio->samples.push_back(right / nRight);
        }
    }
    if (sf_error(in.file) != SF_ERR_NO_ERROR) {
        *error = sndError(in.file);
        return nullptr;
    }
    if (audio->samples.empty()) {
        *error = QStringLiteral("The file holds no sound.");
        return nullptr;
    }
    return audio;
}

bool SaveAudioFile(const QString &path, const AudioData &audio, QString *error)
{
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.sampleRate;
    info.format = (path.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive) ? SF_FORMAT_FLAC : SF_FORMAT_WAV)
                  | SF_FORMAT_PCM_16;
    SndFile out;
    out.file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!out.file) {
        *error = sndError(nullptr);
        return false;
    }
    // Clipped rather than wrapped around when a sample leaves -1 .. 1.
    sf_command(out.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (sf_writef_float(out.file, audio.samples.data(), audio.Frames()) != audio.Frames()) {
        *error = sndError(out.file);
        return false;
    }
    return true;
}
