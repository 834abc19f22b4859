#include "Preview.h"

void DrawPreviewCell(QImage &image, int cell, unsigned char value)
{
    const QRgb colour = value != 0 ? kLitColour : kDarkColour;
    // Straight into the pixel rows: the same pixels setPixel would write,
    // without its per-pixel checks, since this runs 100 times every 10 ms.
    uchar *bits = image.bits();   // one detach check for the block
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < kPreviewHeight; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(bits + y * stride) + cell * 8;
        for (int x = 0; x < 8; ++x)
            line[x] = colour;
    }
}
