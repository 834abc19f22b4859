// Any picture made into rows: scaled to 100 dots across, lit by a threshold
// or by dithering, against rows the test works out itself; huge pictures
// refused before they are decoded; and the dialog driven as a user does.

#include "TestSupport.h"
#include "elements/ImageImport.h"
#include "picture/DialogImportPicture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <random>

Q_DECLARE_METATYPE(std::vector<LinePattern>)

namespace {

// A 640 x 480 picture of 32 x 32 blocks, 20 across and 15 down, each one
// colour: scaled to 100 x 75 each block is 5 x 5 dots of exactly its
// colour, so the test knows every dot's gray without scaling anything.
struct Block
{
    QRgb colour;
    int gray;   // (11 R + 16 G + 5 B) / 32 over white
};
const std::vector<Block> &palette()
{
    static const std::vector<Block> blocks{
        {qRgb(0, 0, 0), 0},
        {qRgb(255, 255, 255), 255},
        {qRgb(200, 30, 30), 88},
        {qRgb(30, 200, 30), 115},
        {qRgb(30, 30, 200), 56},
        {qRgb(128, 128, 128), 128},
        {qRgb(129, 129, 129), 129},
        {qRgb(180, 180, 180), 180},
        {qRgba(0, 0, 0, 100), 155},   // black, partly transparent: over white, (255 * 155 + 127) / 255
        {qRgba(0, 0, 0, 0), 255},     // transparent: the white behind it
        {qRgb(100, 100, 100), 100},
        {qRgb(60, 60, 60), 60},
    };
    return blocks;
}

int blockOf(int bx, int by)
{
    return (bx * 7 + by * 5 + (bx * by) % 3) % static_cast<int>(palette().size());
}

QImage blockPicture()
{
    QImage picture(640, 480, QImage::Format_ARGB32);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            picture.setPixel(x, y, palette()[static_cast<std::size_t>(blockOf(x / 32, y / 32))].colour);
    return picture;
}

// Each dot's gray when the picture is `rows` high (rows a multiple of 15).
std::vector<std::vector<int>> expectedGray(int rows)
{
    std::vector<std::vector<int>> gray(static_cast<std::size_t>(rows), std::vector<int>(100));
    const int blockRows = rows / 15;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 100; ++x)
            gray[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                palette()[static_cast<std::size_t>(blockOf(x / 5, y / blockRows))].gray;
    return gray;
}

std::vector<std::vector<int>> grayOf(const GrayPicture &picture)
{
    std::vector<std::vector<int>> gray(static_cast<std::size_t>(picture.rows), std::vector<int>(100));
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < 100; ++x)
            gray[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = picture.At(x, y);
    return gray;
}

std::vector<LinePattern> expectedThreshold(const std::vector<std::vector<int>> &gray, int threshold)
{
    std::vector<LinePattern> rows;
    for (const auto &row : gray) {
        LinePattern line{};
        for (int x = 0; x < 100; ++x)
            line[static_cast<std::size_t>(x)] = row[static_cast<std::size_t>(x)] <= threshold;
        rows.push_back(line);
    }
    return rows;
}

// Floyd–Steinberg worked out in the plainest way: the whole picture as
// numbers, each pixel's error handed to its neighbours as it is decided.
std::vector<LinePattern> expectedDither(std::vector<std::vector<int>> value, int threshold)
{
    const int height = static_cast<int>(value.size());
    std::vector<LinePattern> rows(value.size());
    auto add = [&](int x, int y, int share) {
        if (x >= 0 && x < 100 && y < height)
            value[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] += share;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 100; ++x) {
            const int v = value[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            const int out = v <= threshold ? 0 : 255;
            rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = out == 0;
            const int error = v - out;
            add(x + 1, y, error * 7 / 16);
            add(x - 1, y + 1, error * 3 / 16);
            add(x, y + 1, error * 5 / 16);
            add(x + 1, y + 1, error * 1 / 16);
        }
    }
    return rows;
}

QString rowsText(const std::vector<LinePattern> &rows)
{
    QString text;
    for (const LinePattern &line : rows) {
        for (unsigned char dot : line)
            text += dot ? u'1' : u'0';
        text += u'\n';
    }
    return text;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG file with its header and a few bytes where its pixels should be,
// for a picture of `width` x `height`: decoding it would fail.
QByteArray pngHeader(quint32 width, quint32 height)
{
    auto be32 = [](quint32 v) {
        QByteArray b;
        for (int i = 3; i >= 0; --i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    QByteArray ihdr = QByteArray("IHDR") + be32(width) + be32(height);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));   // 8-bit RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += be32(13) + ihdr + be32(crc32(ihdr));
    const QByteArray idat = QByteArray("IDAT") + QByteArray(16, '\0');
    png += be32(16) + idat + be32(crc32(idat));
    const QByteArray iend("IEND");
    png += be32(0) + iend + be32(crc32(iend));
    return png;
}

// What the preview shows of dot x of row y.
char previewDot(const QImage &preview, int x, int y, int rowHeight)
{
    const QRgb pixel = preview.pixel(x * DialogImportPicture::kPreviewDot + 1, y * rowHeight + rowHeight / 2);
    if (pixel == qRgb(255, 0, 0))
        return '1';
    if (pixel == qRgb(255, 255, 255))
        return '0';
    return '?';
}

QString previewText(QWidget &dialog, int rows)
{
    QLabel *preview = lumiplex_test::widget<QLabel>(dialog, "LabelPreview");
    const QImage image = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int rowHeight = DialogImportPicture::PreviewRowHeight(rows);
    if (image.height() != rows * rowHeight || image.width() != 100 * DialogImportPicture::kPreviewDot)
        return QStringLiteral("a preview of %1 x %2").arg(image.width()).arg(image.height());
    QString text;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 100; ++x)
            text += QLatin1Char(previewDot(image, x, y, rowHeight));
        text += u'\n';
    }
    return text;
}

} // namespace

class PictureTest : public QObject
{
    Q_OBJECT

private slots:
    void proportionalRows_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rows");
        QTest::addRow("640 x 480") << QSize(640, 480) << 75;
        QTest::addRow("100 wide") << QSize(100, 37) << 37;
        QTest::addRow("rounded up") << QSize(300, 1) << 1;   // 0.33: at least one
        QTest::addRow("a half rounds up") << QSize(200, 101) << 51;
        QTest::addRow("rounded down") << QSize(300, 1000) << 333;
        QTest::addRow("narrow and tall") << QSize(10, 100'000) << kMaxPictureRows;
        QTest::addRow("empty") << QSize(0, 0) << 1;
    }
    void proportionalRows()
    {
        QFETCH(QSize, size);
        QFETCH(int, rows);
        QCOMPARE(ProportionalRows(size), rows);
    }

    // A picture 100 wide at its own height makes the rows Load Image makes,
    // transparent pixels and all.
    void asLoadImage()
    {
        std::mt19937 random(11);
        QImage picture(100, 60, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < 100; ++x) {
                const quint32 v = random();
                picture.setPixel(x, y, qRgba(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff),
                                             y % 3 == 0 ? 255 : int(v >> 24)));
            }
        QCOMPARE(rowsText(ThresholdRows(GrayRows(picture, 60), kDefaultThreshold)), rowsText(ImageToPatterns(picture)));
    }

    // 640 x 480 scaled to 75 rows (its proportions) and to 150 (typed):
    // each dot the gray of its block, exactly inside the blocks; Qt's smooth
    // scaling blurs the blocks' edges by a few grays.
    void grayOfBlocks_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addRow("75 rows") << 75;
        QTest::addRow("150 rows") << 150;
    }
    void grayOfBlocks()
    {
        QFETCH(int, rows);
        const GrayPicture gray = GrayRows(blockPicture(), rows);
        QCOMPARE(gray.rows, rows);
        QCOMPARE(gray.width, 100);
        const std::vector<std::vector<int>> expected = expectedGray(rows);
        const int blockRows = rows / 15;
        int worst = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < 100; ++x) {
                const int want = expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                const int off = std::abs(gray.At(x, y) - want);
                worst = std::max(worst, off);
                const bool inside = x % 5 != 0 && x % 5 != 4 && y % blockRows != 0 && y % blockRows != blockRows - 1;
                if (inside)
                    QVERIFY2(off == 0, qPrintable(QStringLiteral("dot %1 of row %2: %3 for %4").arg(x).arg(y).arg(gray.At(x, y)).arg(want)));
            }
        }
        QVERIFY2(worst <= 4, qPrintable(QStringLiteral("edges off by up to %1").arg(worst)));
    }

    // Lit where the gray is at most the threshold: 128 and less lit at
    // Load Image's threshold, 129 not.
    void thresholdIsAtMost_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QString>("lit");
        QTest::addRow("0") << 0 << "10000";
        QTest::addRow("127") << 127 << "11000";
        QTest::addRow("128") << 128 << "11100";
        QTest::addRow("129") << 129 << "11110";
        QTest::addRow("255") << 255 << "11111";
    }
    void thresholdIsAtMost()
    {
        QFETCH(int, threshold);
        QFETCH(QString, lit);
        QImage picture(100, 1, QImage::Format_RGB32);
        const int grays[] = {0, 127, 128, 129, 255};
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, 0, qRgb(grays[x % 5], grays[x % 5], grays[x % 5]));
        const std::vector<LinePattern> rows = ThresholdRows(GrayRows(picture, 1), threshold);
        QCOMPARE(rows.size(), std::size_t(1));
        for (int x = 0; x < 100; ++x)
            QCOMPARE(rows[0][static_cast<std::size_t>(x)], static_cast<unsigned char>(lit[x % 5] == u'1'));
    }

    // The blocks at thresholds well between their grays: every block lit or
    // not by its own gray, edges too; from none lit to all.
    void threshold_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("threshold");
        for (int rows : {75, 150})
            for (int threshold : {30, 72, 108, 142, 200, 240})
                QTest::addRow("%d rows, threshold %d", rows, threshold) << rows << threshold;
    }
    void threshold()
    {
        QFETCH(int, rows);
        QFETCH(int, threshold);
        const GrayPicture gray = GrayRows(blockPicture(), rows);
        QCOMPARE(rowsText(ThresholdRows(gray, threshold)), rowsText(expectedThreshold(expectedGray(rows), threshold)));
        QCOMPARE(rowsText(PictureRows(gray, threshold, false)), rowsText(ThresholdRows(gray, threshold)));
    }

    // Dithering the scaled grays, against the test's own error diffusion.
    void dither_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("threshold");
        for (int rows : {75, 150})
            for (int threshold : {64, 128, 200})
                QTest::addRow("%d rows, threshold %d", rows, threshold) << rows << threshold;
    }
    void dither()
    {
        QFETCH(int, rows);
        QFETCH(int, threshold);
        const GrayPicture gray = GrayRows(blockPicture(), rows);
        const std::vector<LinePattern> dithered = DitherRows(gray, threshold);
        QCOMPARE(rowsText(dithered), rowsText(expectedDither(grayOf(gray), threshold)));
        QCOMPARE(rowsText(PictureRows(gray, threshold, true)), rowsText(dithered));
        // Black blocks all lit, white ones all dark, whatever comes before them.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 100; ++x) {
                const int want = expectedGray(rows)[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                const bool inside = x % 5 != 0 && x % 5 != 4;
                if (inside && want == 0)
                    QVERIFY(dithered[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
            }
    }

    // What dithering is for: a gray area lights about as many dots as it is
    // dark, whatever the threshold, where a threshold lights all or none.
    void ditherKeepsTheGray_data()
    {
        QTest::addColumn<int>("gray");
        QTest::addColumn<int>("threshold");
        for (int gray : {32, 96, 160, 224})
            for (int threshold : {100, 128, 160})
                QTest::addRow("gray %d, threshold %d", gray, threshold) << gray << threshold;
    }
    void ditherKeepsTheGray()
    {
        QFETCH(int, gray);
        QFETCH(int, threshold);
        QImage picture(400, 400, QImage::Format_RGB32);
        picture.fill(qRgb(gray, gray, gray));
        const std::vector<LinePattern> rows = DitherRows(GrayRows(picture, 100), threshold);
        int lit = 0;
        for (const LinePattern &line : rows)
            for (unsigned char dot : line)
                lit += dot;
        const double share = lit / 10'000.0;
        const double dark = (255 - gray) / 255.0;
        QVERIFY2(std::abs(share - dark) < 0.02, qPrintable(QStringLiteral("%1 lit for %2 dark").arg(share).arg(dark)));
    }

    // Read from a file: any format Qt reads; a picture too large for memory
    // refused from its header, before its pixels are decoded (this header
    // has none, so decoding would fail instead); a file that is no picture.
    void readFile()
    {
        QTemporaryDir dir;
        const QImage picture = blockPicture();
        for (const char *format : {"png", "jpg", "bmp"}) {
            const QString path = dir.filePath(QStringLiteral("picture.%1").arg(QLatin1String(format)));
            QVERIFY(picture.save(path, format));
            QImage read;
            const PictureFileResult result = ReadPictureFile(path, qint64(1) << 30, &read);
            QCOMPARE(result.outcome, PictureFileOutcome::Done);
            QCOMPARE(read.size(), QSize(640, 480));
            QCOMPARE(result.size, QSize(640, 480));
        }
        // Lossless: the same rows as the picture itself.
        QImage png;
        QCOMPARE(ReadPictureFile(dir.filePath(QStringLiteral("picture.png")), qint64(1) << 30, &png).outcome,
                 PictureFileOutcome::Done);
        QCOMPARE(rowsText(ThresholdRows(GrayRows(png, 75), 142)), rowsText(expectedThreshold(expectedGray(75), 142)));

        // 640 x 480 needs 1.2 MB as read and as much again to scale: refused
        // with 2 MB, read with 3 MB.
        QImage none;
        PictureFileResult small = ReadPictureFile(dir.filePath(QStringLiteral("picture.png")), 2 << 20, &none);
        QCOMPARE(small.outcome, PictureFileOutcome::TooLarge);
        QCOMPARE(small.neededBytes, qint64(640 * 480 * 4 * 2));
        QVERIFY(none.isNull());
        QCOMPARE(ReadPictureFile(dir.filePath(QStringLiteral("picture.png")), 3 << 20, &none).outcome,
                 PictureFileOutcome::Done);
        none = QImage();

        const QString huge = dir.filePath(QStringLiteral("huge.png"));
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngHeader(30'000, 20'000));
        file.close();
        PictureFileResult result = ReadPictureFile(huge, qint64(1) << 30, &none);
        QCOMPARE(result.outcome, PictureFileOutcome::TooLarge);
        QCOMPARE(result.size, QSize(30'000, 20'000));
        QCOMPARE(result.neededBytes, qint64(30'000) * 20'000 * 4 * 2);
        // The same header with room for it: decoding fails on the missing pixels.
        const QString missing = dir.filePath(QStringLiteral("missing.png"));
        QFile file2(missing);
        QVERIFY(file2.open(QIODevice::WriteOnly));
        file2.write(pngHeader(400, 300));
        file2.close();
        QCOMPARE(ReadPictureFile(missing, qint64(1) << 30, &none).outcome, PictureFileOutcome::Unreadable);

        const QString text = dir.filePath(QStringLiteral("notes.png"));
        QFile file3(text);
        QVERIFY(file3.open(QIODevice::WriteOnly));
        file3.write("not a picture at all");
        file3.close();
        QCOMPARE(ReadPictureFile(text, qint64(1) << 30, &none).outcome, PictureFileOutcome::Unreadable);
    }

    // The dialog as a user meets it: the picture's size, its rows at the
    // proportions, the preview at Load Image's threshold; the slider and
    // the checkbox change the preview at once; rows typed and Return make
    // those rows; Cancel makes none.
    void dialog()
    {
        DialogImportPicture dialog(blockPicture(), QStringLiteral("blocks.png"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(lumiplex_test::widget<QLabel>(dialog, "LabelPicture")->text(),
                 QStringLiteral("blocks.png: 640 × 480 pixels"));
        auto *rows = lumiplex_test::widget<QSpinBox>(dialog, "SpinRows");
        auto *slider = lumiplex_test::widget<QSlider>(dialog, "SliderThreshold");
        auto *dither = lumiplex_test::widget<QCheckBox>(dialog, "CheckDither");
        auto *threshold = lumiplex_test::widget<QLabel>(dialog, "LabelThreshold");
        QCOMPARE(rows->value(), 75);
        QCOMPARE(slider->value(), 128);
        QCOMPARE(threshold->text(), QStringLiteral("128"));
        QVERIFY(!dither->isChecked());
        const std::vector<std::vector<int>> gray75 = grayOf(GrayRows(blockPicture(), 75));
        QCOMPARE(previewText(dialog, 75), rowsText(expectedThreshold(gray75, 128)));

        // Keys on the slider: Page Down takes 16 off; End is 255 (all lit).
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_PageDown);
        QCOMPARE(threshold->text(), QStringLiteral("112"));
        QCOMPARE(previewText(dialog, 75), rowsText(expectedThreshold(gray75, 112)));
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(previewText(dialog, 75), rowsText(expectedThreshold(gray75, 255)));
        // A click on the groove's left end moves it a page down.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(2, slider->height() / 2));
        QCOMPARE(slider->value(), 255 - 16);
        QCOMPARE(previewText(dialog, 75), rowsText(expectedThreshold(gray75, 239)));

        QTest::mouseClick(dither, Qt::LeftButton, {}, QPoint(4, dither->height() / 2));
        QVERIFY(dither->isChecked());
        QCOMPARE(previewText(dialog, 75), rowsText(expectedDither(gray75, 239)));
        QCOMPARE(rowsText(dialog.Rows()), rowsText(expectedDither(gray75, 239)));

        // 150 rows typed, then Return: OK with those rows.
        rows->setFocus();
        QTest::keyClick(rows, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(rows, QStringLiteral("150"));
        QTest::keyClick(rows, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.RowCount(), 150);
        QCOMPARE(rowsText(dialog.Rows()), rowsText(expectedDither(grayOf(GrayRows(blockPicture(), 150)), 239)));
    }

    void dialogCanceled()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("blocks.png"));
        QVERIFY(blockPicture().save(path));
        QWidget window;
        window.show();
        std::vector<LinePattern> rows{LinePattern{}};
        bool answered = false;
        QTimer::singleShot(0, &window, [&] {
            auto *dialog = window.findChild<DialogImportPicture *>();
            QVERIFY(dialog);
            QTest::mouseClick(lumiplex_test::widget<QDialogButtonBox>(*dialog, "ButtonBox")->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
            answered = true;
        });
        QVERIFY(!AskPictureRows(&window, path, qint64(1) << 30, &rows));
        QVERIFY(answered);
        QCOMPARE(rows.size(), std::size_t(1));   // untouched

        QTimer::singleShot(0, &window, [&] {
            auto *dialog = window.findChild<DialogImportPicture *>();
            QVERIFY(dialog);
            QTest::mouseClick(lumiplex_test::widget<QDialogButtonBox>(*dialog, "ButtonBox")->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        });
        QVERIFY(AskPictureRows(&window, path, qint64(1) << 30, &rows));
        QCOMPARE(rowsText(rows), rowsText(expectedThreshold(grayOf(GrayRows(blockPicture(), 75)), 128)));
    }

    // Refused pictures: the user is told why, and no dialog opens.
    void refusedWithAMessage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.png"));
        QVERIFY(blockPicture().save(path));
        QWidget window;
        window.show();
        QString title;
        QString text;
        QTimer::singleShot(0, &window, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        std::vector<LinePattern> rows;
        QVERIFY(!AskPictureRows(&window, path, 1 << 20, &rows));
        QCOMPARE(title, QStringLiteral("Opening file failed!"));
        QCOMPARE(text, QStringLiteral("The picture is too large!\r\nIts 640 × 480 pixels would take about 3 MB of memory, "
                                      "and 1 MB are free."));
        QVERIFY(rows.empty());
        QVERIFY(!window.findChild<DialogImportPicture *>());
    }
};

QTEST_MAIN(PictureTest)
#include "tst_picture.moc"
