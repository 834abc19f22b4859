// Compares a picture with the one it should equal, pixel by pixel, with a
// small tolerance: a font or library update on the machine shifts a few
// antialiased edges without any change to the program, and that is no
// reason to fail. Says how many pixels differ either way.
//
//   compare_images EXPECTED ACTUAL [CHANNEL_TOLERANCE [ALLOWED_PERMILLE]]
//
// A pixel differs when one of its channels (alpha too) is more than
// CHANNEL_TOLERANCE (default 32 of 255) away: shading of glyph edges. The
// pictures match when they have one size and at most ALLOWED_PERMILLE
// (default 0.2, about 100 pixels of the window's picture) differ: a few
// stray pixels, but not a word that changed (a status line of a few words
// is some 400). Exit status 0: match, 1: no match, 2: a picture cannot be read.

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

static int Channel(QRgb a, QRgb b, int shift)
{
    return std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
}

int main(int argc, char *argv[])
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s EXPECTED ACTUAL [CHANNEL_TOLERANCE [ALLOWED_PERMILLE]]\n", argv[0]);
        return 2;
    }
    const int tolerance = argc > 3 ? std::atoi(argv[3]) : 32;
    const double permille = argc > 4 ? std::atof(argv[4]) : 0.2;
    const QImage expected = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    const QImage actual = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_ARGB32);
    for (const auto &[image, name] : {std::pair{&expected, argv[1]}, std::pair{&actual, argv[2]}}) {
        if (image->isNull()) {
            std::fprintf(stderr, "%s: cannot read the picture\n", name);
            return 2;
        }
    }
    if (expected.size() != actual.size()) {
        std::printf("%s is %dx%d, %s is %dx%d: the sizes differ\n", argv[1], expected.width(), expected.height(),
                    argv[2], actual.width(), actual.height());
        return 1;
    }
    long differ = 0;
    int worst = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            if (e[x] == a[x])
                continue;
            int most = 0;
            for (int shift : {0, 8, 16, 24})
                most = std::max(most, Channel(e[x], a[x], shift));
            worst = std::max(worst, most);
            if (most > tolerance)
                ++differ;
        }
    }
    const long total = long(expected.width()) * expected.height();
    const long allowed = long(total * permille / 1000.0);
    std::printf("%s: %ld of %ld pixels differ by more than %d in a channel (at most %ld may; largest difference %d)\n",
                argv[2], differ, total, tolerance, allowed, worst);
    return differ <= allowed ? 0 : 1;
}
