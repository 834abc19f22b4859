// The screenshot check's comparison, run as CI runs it: a few faint or
// small changes pass, a real change fails, and the count is said.

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs the program at LUMIPLEX_COMPARE_IMAGES as a separate process and judges it by its exit code
// and printed text. Each row of compare_data() drives one run of compare(), which paints two
// pictures, saves them as PNGs in a temporary folder and passes their paths, expected first.
// unreadable() covers the error exit without pictures. The tests share no state.
class CompareImagesTest : public QObject
{
    Q_OBJECT

private slots:
    void compare_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("changed");   // pixels changed, from the top left
        QTest::addColumn<int>("by");        // how much in the red channel
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        const QString of = QStringLiteral(" of 40000 pixels differ by more than 32 in a channel (at most 8 may; ");
        QTest::newRow("the same") << QSize(200, 200) << 0 << 0 << 0 << "0" + of + "largest difference 0)";
        // Red goes from 100 to 132 everywhere: a difference of exactly 32 is not counted.
        QTest::newRow("all faintly") << QSize(200, 200) << 40000 << 32 << 0 << "0" + of + "largest difference 32)";
        // 155 is the most that fits, as 100 + 155 = 255.
        QTest::newRow("a few stray pixels") << QSize(200, 200) << 8 << 155 << 0 << "8" + of + "largest difference 155)";
        QTest::newRow("one too many") << QSize(200, 200) << 9 << 33 << 1 << "9" + of + "largest difference 33)";
        QTest::newRow("a changed word") << QSize(200, 200) << 400 << 100 << 1 << "400" + of + "largest difference 100)";
        QTest::newRow("another size") << QSize(200, 201) << 0 << 0 << 1 << "is 200x201: the sizes differ";
    }
    void compare()
    {
        QFETCH(QSize, size);
        QFETCH(int, changed);
        QFETCH(int, by);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QImage expected(200, 200, QImage::Format_ARGB32);
        expected.fill(qRgb(100, 120, 140));
        // For 200x201 the copy reaches one row past the source, which QImage fills with
        // transparent pixels.
        QImage actual = expected.copy(QRect(QPoint(0, 0), size));
        // Goes row by row: 400 changes fill the top two rows, ending at x 199, y 1.
        for (int i = 0; i < changed; ++i)
            actual.setPixel(i % 200, i / 200, qRgb(100 + by, 120, 140));
        QVERIFY(expected.save(dir.filePath("expected.png")));
        QVERIFY(actual.save(dir.filePath("actual.png")));

        QProcess tool;
        tool.start(QStringLiteral(LUMIPLEX_COMPARE_IMAGES), {dir.filePath("expected.png"), dir.filePath("actual.png")});
        QVERIFY(tool.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
        QCOMPARE(tool.exitCode(), exitCode);
        QVERIFY2(out.contains(said), qPrintable(out));
    }

    void unreadable()
    {
        QProcess tool;
        tool.start(QStringLiteral(LUMIPLEX_COMPARE_IMAGES), {"/nonexistent/a.png", "/nonexistent/b.png"});
        QVERIFY(tool.waitForFinished(30000));
        // Distinct from 1, the exit code for pictures that differ.
        QCOMPARE(tool.exitCode(), 2);
        QVERIFY(tool.readAllStandardError().contains("cannot read the picture"));
    }
};

QTEST_MAIN(CompareImagesTest)
#include "tst_compareimages.moc"
