#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A song decoded into memory: 32-bit float samples, interleaved, at the
// file's own rate. Songs with more than two channels are mixed down to
// stereo, which every sound server plays.
struct AudioData
{
    std::vector<float> samples;
    int channels = 0;
    int sampleRate = 0;

    std::int64_t Frames() const { return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
    // The length in microseconds, the unit of the audio clock.
    std::int64_t DurationUs() const
    {
        return sampleRate > 0 ? Frames() * 1'000'000 / sampleRate : 0;
    }
};

// Decodes WAV, FLAC, Ogg Vorbis, Opus or MP3 (whatever the installed
// libsndfile reads). On failure returns null and says why in `error`.
// `progress` (may be empty) is told the frames decoded of the song's
// (0 when the file does not say); when it answers false decoding stops and
// the result is null.
std::shared_ptr<const AudioData> LoadAudioFile(const QString &path, QString *error,
                                               const std::function<bool(qint64 done, qint64 total)> &progress = {});

// Whether the installed libsndfile takes the file for a song (it reads the
// file's header only).
bool IsSongFile(const QString &path);

// Writes 16-bit PCM: WAV or FLAC by the file name's extension. For generated
// songs (tests, benchmarks).
bool SaveAudioFile(const QString &path, const AudioData &audio, QString *error);

// The song's length as the user reads it: "3:07.250".
QString FormatDuration(std::int64_t us);

// The waveform for display: for each of `columns` equal slices of the song,
// the lowest and highest sample of its mono mix (-1 .. 1).
struct WavePeak
{
    float low = 0;
    float high = 0;
};
std::vector<WavePeak> WaveformPeaks(const AudioData &audio, int columns);

// The same for a part of the song, frames `fromFrame` to `toFrame`, read
// from `blocks` (BlockPeaks: the peaks of every kPeakBlock frames, made once
// a song) wherever a column covers a few blocks, so that a view of a long
// song zooms and scrolls without reading all its samples each time.
constexpr int kPeakBlock = 256;
std::vector<WavePeak> BlockPeaks(const AudioData &audio);
std::vector<WavePeak> RangePeaks(const AudioData &audio, const std::vector<WavePeak> &blocks, std::int64_t fromFrame,
                                 std::int64_t toFrame, int columns);
