#include "PictureRows.h"

#include "elements/ImageImport.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>

int ProportionalRows(const QSize &size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 1;
    const qint64 rows = (qint64(size.height()) * kCellCount * 2 + size.width()) / (2 * qint64(size.width()));
    return static_cast<int>(std::clamp<qint64>(rows, 1, kMaxPictureRows));
}

GrayPicture GrayRows(const QImage &picture, int rows)
{
    GrayPicture gray;
    if (picture.isNull() || rows <= 0)
        return gray;
    // Scaled premultiplied, so that a transparent pixel's colour counts for
    // nothing in the average; then as Load Image sees a pixel. A picture
    // already of the size is taken as it is, as Load Image takes it.
    QImage scaled = picture.size() == QSize(kCellCount, rows)
                        ? picture.convertToFormat(QImage::Format_ARGB32)
                        : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(kCellCount, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    if (scaled.isNull())
        return gray;
    gray.width = kCellCount;
    gray.rows = rows;
    gray.gray.resize(static_cast<std::size_t>(kCellCount) * static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
        for (int x = 0; x < kCellCount; ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            gray.gray[static_cast<std::size_t>(y) * kCellCount + x] = static_cast<std::uint8_t>(
                qGray(OverWhite(qRed(p), a), OverWhite(qGreen(p), a), OverWhite(qBlue(p), a)));
        }
    }
    return gray;
}

std::vector<LinePattern> ThresholdRows(const GrayPicture &gray, int threshold)
{
    std::vector<LinePattern> rows(static_cast<std::size_t>(gray.rows));
    for (int y = 0; y < gray.rows; ++y)
        for (int x = 0; x < gray.width && x < kCellCount; ++x)
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = gray.At(x, y) <= threshold ? 1 : 0;
    return rows;
}

std::vector<LinePattern> DitherRows(const GrayPicture &gray, int threshold)
{
    std::vector<LinePattern> rows(static_cast<std::size_t>(gray.rows));
    const int width = std::min(gray.width, kCellCount);
    // The values of this row and the next, with the errors carried to them
    // (one spare column each side for the shares that fall off).
    std::vector<int> here(static_cast<std::size_t>(width + 2), 0);
    std::vector<int> next(here.size(), 0);
    for (int x = 0; x < width; ++x)
        here[static_cast<std::size_t>(x + 1)] = gray.rows > 0 ? gray.At(x, 0) : 0;
    for (int y = 0; y < gray.rows; ++y) {
        std::fill(next.begin(), next.end(), 0);
        if (y + 1 < gray.rows)
            for (int x = 0; x < width; ++x)
                next[static_cast<std::size_t>(x + 1)] = gray.At(x, y + 1);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(x + 1);
            const int value = here[i];
            const bool lit = value <= threshold;
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = lit ? 1 : 0;
            const int error = value - (lit ? 0 : 255);
            here[i + 1] += error * 7 / 16;
            next[i - 1] += error * 3 / 16;
            next[i] += error * 5 / 16;
            next[i + 1] += error * 1 / 16;
        }
        std::swap(here, next);
    }
    return rows;
}

std::vector<LinePattern> PictureRows(const GrayPicture &gray, int threshold, bool dither)
{
    return dither ? DitherRows(gray, threshold) : ThresholdRows(gray, threshold);
}

qint64 PictureBytes(const QSize &size, QImage::Format format)
{
    if (size.isEmpty())
        return 0;
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    // QImage pads every line to 32 bits. Scaling works on a premultiplied
    // copy of 32 bits a pixel beside the picture as read.
    const qint64 bytesPerLine = ((qint64(size.width()) * std::max(depth, 1) + 31) / 32) * 4;
    return qint64(size.height()) * (bytesPerLine + qint64(size.width()) * 4);
}

PictureFileResult ReadPictureFile(const QString &path, qint64 memory, QImage *picture)
{
    PictureFileResult result;
    // Qt refuses on its own to decode more than its limit (in MB): at most
    // what memory holds.
    QImageReader::setAllocationLimit(int(std::clamp<qint64>(memory >> 20, 1, std::numeric_limits<int>::max())));
    QImageReader reader(path);
    reader.setAutoTransform(true);   // as a camera's picture was taken
    // Its size first, from the file's header: one that memory cannot hold is
    // refused before its pixels are decoded.
    result.size = reader.size();
    if (result.size.isValid()) {
        result.neededBytes = PictureBytes(result.size, reader.imageFormat());
        if (result.neededBytes > memory) {
            result.outcome = PictureFileOutcome::TooLarge;
            return result;
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        result.outcome = PictureFileOutcome::Unreadable;
        return result;
    }
    result.size = image.size();
    *picture = std::move(image);
    return result;
}
