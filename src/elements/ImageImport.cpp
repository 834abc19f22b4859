#include "ImageImport.h"

#include <algorithm>

// The opaque case of PixelIsLit, without the laying over white:
// (11 R + 16 G + 5 B) / 32 <= 128.
static inline bool OpaquePixelIsLit(QRgb pixel)
{
    return 11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel) < 129 * 32;
}

template <bool Opaque>
static void ReadRows(const QImage &image, int firstRow, const std::function<void(int, const LinePattern &)> &row)
{
    LinePattern cells;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < kImageWidth; ++x) {
            const QRgb pixel = line[x];
            const bool lit = Opaque || qAlpha(pixel) == 255 ? OpaquePixelIsLit(pixel) : PixelIsLit(pixel);
            cells[x] = lit ? 1 : 0;
        }
        row(firstRow + y, cells);
    }
}

void ForEachImageRow(const QImage &image, const std::function<void(int, const LinePattern &)> &row)
{
    if (image.width() != kImageWidth)
        return;
    switch (image.format()) {
    // The pixels as QImage::pixel gives them, read in place: a tall image is
    // large (400 bytes a row), and a copy of it costs as much as the reading.
    case QImage::Format_RGB32:   // 0xffRRGGBB
        ReadRows<true>(image, 0, row);
        return;
    case QImage::Format_ARGB32:
        ReadRows<false>(image, 0, row);
        return;
    default:
        break;
    }
    // Every other format through unpremultiplied 32-bit, which gives its
    // pixels as QImage::pixel reports them; a band of rows at a time.
    constexpr int kBand = 1024;
    for (int first = 0; first < image.height(); first += kBand) {
        const int rows = std::min(kBand, image.height() - first);
        const QImage band = image.copy(0, first, kImageWidth, rows).convertToFormat(QImage::Format_ARGB32);
        ReadRows<false>(band, first, row);
    }
}

std::vector<LinePattern> ImageToPatterns(const QImage &image)
{
    std::vector<LinePattern> rows;
    if (image.width() != kImageWidth)
        return rows;
    rows.resize(static_cast<std::size_t>(image.height()));
    ForEachImageRow(image, [&rows](int y, const LinePattern &cells) { rows[static_cast<std::size_t>(y)] = cells; });
    return rows;
}
