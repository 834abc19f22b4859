/*
 * Formats times and reduces interleaved samples, averaged to mono, to lowest and highest values
 * for drawing. BlockPeaks scans the song once; RangePeaks then serves any part of it, from samples
 * for narrow columns and from blocks for wide ones. WaveformPeaks covers the whole song from
 * samples alone.
 */
#include "AudioFile.h"

#include <algorithm>

QString FormatDuration(std::int64_t us)
{
    // Negative times count as 0. 61,234,567 us is 61,234 ms and reads 1:01.234; minutes run on
    // past 59.
    const std::int64_t ms = std::max<std::int64_t>(us, 0) / 1000;
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// The lowest and highest sample of the mono mix of frames [from, to).
static WavePeak PeakOf(const AudioData &audio, std::int64_t from, std::int64_t to)
{
    const int ch = audio.channels;
    // Starts inverted, so that a first value within -1 to 1 sets both.
    float low = 1, high = -1;
    for (std::int64_t f = from; f < to; ++f) {
        float sum = 0;
        for (int c = 0; c < ch; ++c)
            sum += audio.samples[static_cast<std::size_t>(f * ch + c)];
        const float v = sum / ch;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return {std::max(low, -1.0f), std::min(high, 1.0f)};
}

std::vector<WavePeak> BlockPeaks(const AudioData &audio)
{
    const std::int64_t frames = audio.Frames();
    // Rounded up: one frame more than two full blocks makes a third, short block.
    std::vector<WavePeak> blocks(static_cast<std::size_t>((frames + kPeakBlock - 1) / kPeakBlock));
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::int64_t from = static_cast<std::int64_t>(b) * kPeakBlock;
        blocks[b] = PeakOf(audio, from, std::min(from + kPeakBlock, frames));
    }
    return blocks;
}

std::vector<WavePeak> RangePeaks(const AudioData &audio, const std::vector<WavePeak> &blocks, std::int64_t fromFrame,
                                 std::int64_t toFrame, int columns)
{
    std::vector<WavePeak> peaks;
    const std::int64_t frames = audio.Frames();
    if (columns <= 0 || frames == 0)
        return peaks;
    fromFrame = std::clamp<std::int64_t>(fromFrame, 0, frames);
    toFrame = std::clamp<std::int64_t>(toFrame, fromFrame, frames);
    peaks.resize(static_cast<std::size_t>(columns));
    const std::int64_t span = toFrame - fromFrame;
    for (int col = 0; col < columns; ++col) {
        // Columns meet without gaps: 10 frames over 4 columns split at 0, 2, 5, 7 and 10. With
        // more columns than frames, the minimum of one frame makes neighbours repeat a frame
        // instead of being empty.
        const std::int64_t from = fromFrame + span * col / columns;
        const std::int64_t to = std::min(frames, std::max(from + 1, fromFrame + span * (col + 1) / columns));
        // Reached when the range starts at the song's end; the columns then keep their default
        // peaks.
        if (from >= frames)
            break;
        WavePeak &peak = peaks[static_cast<std::size_t>(col)];
        // Below two blocks the samples are few enough to read directly, and whole blocks would
        // blur neighbouring columns together.
        if (to - from < 2 * kPeakBlock || blocks.empty()) {
            peak = PeakOf(audio, from, to);
            continue;
        }
        // Whole blocks from the one `from` lies in: a column this wide
        // shows no finer detail.
        float low = 1, high = -1;
        // Rounded up to include the block that `to` falls into, so a column may take in nearly a
        // block more at either edge.
        const std::size_t last = std::min(blocks.size(), static_cast<std::size_t>((to + kPeakBlock - 1) / kPeakBlock));
        for (std::size_t b = static_cast<std::size_t>(from / kPeakBlock); b < last; ++b) {
            low = std::min(low, blocks[b].low);
            high = std::max(high, blocks[b].high);
        }
        peak = {low, high};
    }
    return peaks;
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
        // 10 frames over 3 columns give 0 to 3, 3 to 6 and 6 to 10; a column takes at least one
        // frame.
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
