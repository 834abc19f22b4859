#include "AudioFile.h"

#include <algorithm>

QString FormatDuration(std::int64_t us)
{
    const std::int64_t ms = std::max<std::int64_t>(us, 0) / 1000;
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

std::vector<WavePeak> WaveformPeaks(const AudioData &audio, int columns)
{
    std::vector<WavePeak> peaks;
    const std::int64_t frames = audio.Frames();
    if (columns <= 0 || frames == 0)
        return peaks;
    peaks.resize(static_cast<std::size_t>(columns));
    const int ch = audio.channels;
    for (int col = 0; col < columns; ++col) {
        const std::int64_t from = frames * col / columns;
        const std::int64_t to = std::max(from + 1, frames * (col + 1) / columns);
        float low = 1, high = -1;
        for (std::int64_t f = from; f < to && f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < ch; ++c)
                sum += audio.samples[static_cast<std::size_t>(f * ch + c)];
            const float v = sum / ch;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        peaks[static_cast<std::size_t>(col)] = {std::max(low, -1.0f), std::min(high, 1.0f)};
    }
    return peaks;
}
