#include "ImageImport.h"

std::vector<LinePattern> ImageToPatterns(const QImage &image)
{
    std::vector<LinePattern> rows;
    if (image.width() != kImageWidth)
        return rows;
    // Unpremultiplied 32-bit gives every format's pixels as QImage::pixel
    // reports them, and lets the rows be read as plain arrays.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    rows.resize(static_cast<std::size_t>(argb.height()));
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        LinePattern &cells = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < kImageWidth; ++x)
            cells[x] = PixelIsLit(line[x]) ? 1 : 0;
    }
    return rows;
}
