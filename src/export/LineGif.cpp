#include "LineGif.h"

#include <QIODevice>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// Where giflib's bytes go; a write that fails is remembered, since giflib
// does not look at the result of every write (not the trailer's).
struct Sink
{
    QIODevice *device;
    bool failed = false;
};

int WriteToDevice(GifFileType *gif, const GifByteType *bytes, int length)
{
    auto *sink = static_cast<Sink *>(gif->UserData);
    if (sink->failed)
        return 0;
    if (sink->device->write(reinterpret_cast<const char *>(bytes), length) != length) {
        sink->failed = true;
        return 0;
    }
    return length;
}

// Colour indices: 0 dark, 1 lit.
GifColorType Rgb(unsigned int argb)
{
    GifColorType colour;
    colour.Red = static_cast<GifByteType>(argb >> 16);
    colour.Green = static_cast<GifByteType>(argb >> 8);
    colour.Blue = static_cast<GifByteType>(argb);
    return colour;
}

// The NETSCAPE2.0 application extension: play again from the start, for ever.
bool PutLoopForever(GifFileType *gif)
{
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kForever[] = {1, 0, 0};   // sub-block 1, loop count 0
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) == GIF_OK
        && EGifPutExtensionBlock(gif, sizeof kForever, kForever) == GIF_OK
        && EGifPutExtensionTrailer(gif) == GIF_OK;
}

class Encoder
{
public:
    explicit Encoder(GifFileType *gif) : m_gif(gif) {}

    // Cells first..last of `line` over what the picture shows now, for
    // `delayCs`; the rest of the picture stays as it is.
    bool Put(const LinePattern &line, int first, int last, int delayCs)
    {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delayCs;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        const int width = (last - first + 1) * 8;
        if (EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK
            || EGifPutImageDesc(m_gif, first * 8, 0, width, kGifHeight, false, nullptr) != GIF_OK)
            return false;
        for (int cell = first; cell <= last; ++cell)
            std::memset(m_row + (cell - first) * 8, line[static_cast<std::size_t>(cell)] != 0 ? 1 : 0, 8);
        // All eight pixel rows are the same; giflib may change the row it is
        // given (it masks the indices), which leaves 0 and 1 as they are.
        for (int y = 0; y < kGifHeight; ++y)
            if (EGifPutLine(m_gif, m_row, width) != GIF_OK)
                return false;
        return true;
    }

private:
    GifFileType *m_gif;
    GifPixelType m_row[kGifWidth];
};

QString GifError(int code)
{
    const char *text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("GIF error %1").arg(code);
}

} // namespace

GifWriteResult WriteLineGif(QIODevice &out, const std::vector<LineGifFrame> &frames, bool loop,
                            const std::function<bool(std::size_t written)> &progress, QString *error)
{
    Sink sink{&out};
    int code = 0;
    GifFileType *gif = EGifOpen(&sink, WriteToDevice, &code);
    if (!gif) {
        if (error)
            *error = GifError(code);
        return GifWriteResult::Failed;
    }
    // Delays and the loop are GIF89a extensions.
    EGifSetGifVersion(gif, true);
    const GifColorType colours[2] = {Rgb(kDarkColour), Rgb(kLitColour)};
    ColorMapObject *map = GifMakeMapObject(2, colours);
    bool ok = map && EGifPutScreenDesc(gif, kGifWidth, kGifHeight, 8, 0, map) == GIF_OK;
    if (!map)
        gif->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
    GifFreeMapObject(map);
    if (ok && loop)
        ok = PutLoopForever(gif);

    GifWriteResult result = GifWriteResult::Written;
    Encoder encoder(gif);
    LinePattern shown{};
    bool first = true;
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
        const LineGifFrame &frame = frames[i];
        // Only the cells that changed; a picture that did not change (or
        // the rest of a long delay) is one block of it again.
        int from = 0, to = kCellCount - 1;
        if (!first) {
            while (from < kCellCount && frame.line[static_cast<std::size_t>(from)] == shown[static_cast<std::size_t>(from)])
                ++from;
            while (to > from && frame.line[static_cast<std::size_t>(to)] == shown[static_cast<std::size_t>(to)])
                --to;
            if (from == kCellCount)
                from = to = 0;
        }
        int remaining = std::max(frame.delayCs, 1);
        while (ok && remaining > 0) {
            const int delay = std::min(remaining, kMaxGifDelayCs);
            ok = encoder.Put(frame.line, from, to, delay);
            remaining -= delay;
            from = to = 0;
        }
        shown = frame.line;
        first = false;
        if (ok && progress && !progress(i + 1)) {
            result = GifWriteResult::Canceled;
            break;
        }
    }
    int failure = ok ? 0 : gif->Error;
    // Writes the trailer and frees what giflib holds, in every case.
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        failure = code;
    }
    if (result == GifWriteResult::Canceled)
        return result;
    if (ok && !sink.failed)
        return GifWriteResult::Written;
    if (sink.failed && failure == 0)
        failure = E_GIF_ERR_WRITE_FAILED;
    if (error) {
        const QString device = out.errorString();
        *error = sink.failed && !device.isEmpty() && device != QLatin1String("Unknown error") ? device
                                                                                          : GifError(failure);
    }
    return GifWriteResult::Failed;
}
