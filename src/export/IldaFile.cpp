#include "IldaFile.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

void PutU16(std::uint8_t *at, unsigned value)
{
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void PutHeader(std::uint8_t *at, int points, int number, int total)
{
    std::memcpy(at, "ILDA", 4);   // bytes 4-6 stay 0
    at[7] = 5;                    // format 5: 2D coordinates, true colour
    std::memset(at + 8, 0, 8);    // no frame name
    std::memcpy(at + 16, "Lumiplex", 8);   // company name
    PutU16(at + 24, static_cast<unsigned>(points));
    PutU16(at + 26, static_cast<unsigned>(number));
    PutU16(at + 28, static_cast<unsigned>(total));
    at[30] = 0;   // projector 0
    at[31] = 0;
}

} // namespace

std::vector<std::int64_t> IldaFrameCounts(const std::vector<IldaStep> &steps, int fps)
{
    std::vector<std::int64_t> counts;
    counts.reserve(steps.size());
    std::int64_t endUs = 0;
    std::int64_t framesSoFar = 0;
    for (const IldaStep &step : steps) {
        endUs += std::max<std::int64_t>(0, step.durationUs);
        const std::int64_t endFrame = (endUs * fps + 500'000) / 1'000'000;
        const std::int64_t count = std::max<std::int64_t>(1, endFrame - framesSoFar);
        counts.push_back(count);
        framesSoFar += count;
    }
    return counts;
}

int IldaPointX(int dot)
{
    return -32767 + (65534 * dot + (kCellCount - 1) / 2) / (kCellCount - 1);
}

std::vector<std::uint8_t> IldaFrameBytes(const LinePattern &pattern, std::uint32_t color, int number, int total)
{
    std::vector<std::uint8_t> bytes(kIldaFrameSize, 0);
    PutHeader(bytes.data(), kCellCount, number, total);
    for (int dot = 0; dot < kCellCount; ++dot) {
        std::uint8_t *point = bytes.data() + kIldaHeaderSize + static_cast<std::size_t>(dot) * kIldaPointSize;
        const bool lit = pattern[static_cast<std::size_t>(dot)] != 0;
        PutU16(point, static_cast<unsigned>(IldaPointX(dot)) & 0xffff);   // X, two's complement
        PutU16(point + 2, 0);                                              // Y: the middle
        point[4] = static_cast<std::uint8_t>((dot == kCellCount - 1 ? kIldaLastPoint : 0) | (lit ? 0 : kIldaBlanked));
        // Blue, green, red, in that order; a blanked point carries black.
        point[5] = lit ? static_cast<std::uint8_t>(color) : 0;
        point[6] = lit ? static_cast<std::uint8_t>(color >> 8) : 0;
        point[7] = lit ? static_cast<std::uint8_t>(color >> 16) : 0;
    }
    return bytes;
}

std::vector<std::uint8_t> IldaEndBytes(int total)
{
    std::vector<std::uint8_t> bytes(kIldaHeaderSize, 0);
    PutHeader(bytes.data(), 0, total, total);
    return bytes;
}

IldaWriteResult WriteIldaFile(QIODevice &device, const std::vector<IldaStep> &steps, int fps, std::uint32_t color,
                              const std::function<bool(std::int64_t, std::int64_t)> &progress, QString *error)
{
    const std::vector<std::int64_t> counts = IldaFrameCounts(steps, fps);
    std::int64_t total = 0;
    for (std::int64_t count : counts)
        total += count;
    if (total > kIldaMaxFrames) {
        *error = QStringLiteral("At %1 frames a second the show is %2 frames long; an ILDA file holds at most %3.")
                     .arg(fps)
                     .arg(total)
                     .arg(kIldaMaxFrames);
        return IldaWriteResult::TooLong;
    }
    const int frames = static_cast<int>(total);
    if (progress && !progress(0, total))
        return IldaWriteResult::Canceled;
    // Written a few hundred frames at a time: a step's frames differ only
    // in their numbers.
    std::vector<std::uint8_t> chunk;
    constexpr int kChunkFrames = 256;
    chunk.reserve(kChunkFrames * kIldaFrameSize);
    auto flush = [&]() {
        if (chunk.empty())
            return true;
        const qint64 size = static_cast<qint64>(chunk.size());
        if (device.write(reinterpret_cast<const char *>(chunk.data()), size) != size) {
            *error = device.errorString();
            return false;
        }
        chunk.clear();
        return true;
    };
    int number = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::vector<std::uint8_t> frame = IldaFrameBytes(steps[i].pattern, color, 0, frames);
        for (std::int64_t k = 0; k < counts[i]; ++k, ++number) {
            PutU16(frame.data() + 26, static_cast<unsigned>(number));
            chunk.insert(chunk.end(), frame.begin(), frame.end());
            if (chunk.size() >= kChunkFrames * kIldaFrameSize) {
                if (!flush())
                    return IldaWriteResult::Failed;
                if (progress && !progress(number + 1, total))
                    return IldaWriteResult::Canceled;
            }
        }
    }
    const std::vector<std::uint8_t> end = IldaEndBytes(frames);
    chunk.insert(chunk.end(), end.begin(), end.end());
    if (!flush())
        return IldaWriteResult::Failed;
    if (progress)
        progress(total, total);
    return IldaWriteResult::Written;
}
