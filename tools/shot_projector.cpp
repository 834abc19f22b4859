// Screenshot of the projector window playing an imported image: a picture is
// drawn, imported as Lumiplex imports images (one line per pixel row), and its
// rows are played at 30 FPS with ticks through the projector's own pty.
// Usage: shot_projector OUTPUT_FOLDER  (writes projector.png there)

#include "elements/ImageImport.h"
#include "base/Protocol.h"
#include "projector/SerialPort.h"
#include "simulator/ProjectorLink.h"
#include "simulator/ProjectorWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>

// What a user might import: black on white, 100 pixels wide. It is drawn
// twice as tall as it should look, since the trace shows rows half as high as
// a dot is wide.
static QImage picture(int rows)
{
    QImage image(kImageWidth, rows, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(1.0, rows / 50.0);   // draw in a 100 x 50 space
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    font.setBold(true);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("Lumiplex"));
    const QRectF box = text.boundingRect();
    p.translate((100 - box.width()) / 2 - box.left(), 3 - box.top());
    p.fillPath(text, Qt::black);
    p.resetTransform();
    p.scale(1.0, rows / 50.0);
    QPainterPath wave;
    for (int x = 2; x <= 98; ++x) {
        const QPointF at(x, 37 + 8 * std::sin((x - 2) / 96.0 * 4 * M_PI));
        if (x == 2)
            wave.moveTo(at);
        else
            wave.lineTo(at);
    }
    p.setPen(QPen(Qt::black, 2.2));
    p.drawPath(wave);
    // A dashed last row, so that the beam has something to show at the end.
    p.resetTransform();
    for (int x = 0; x < kImageWidth; ++x)
        if (x % 10 < 6)
            image.setPixel(x, rows - 1, qRgb(0, 0, 0));
    return image;
}

static void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: shot_projector OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("projector.png"));

    QTemporaryDir runtime;
    ProjectorLink::Options options;
    options.announceFolder = runtime.filePath(QStringLiteral("lumiplex"));
    ProjectorLink link(options);
    QString error;
    if (link.Start(&error) != ProjectorLink::Started) {
        std::fprintf(stderr, "shot_projector: %s\n", qPrintable(error));
        return 1;
    }
    ProjectorWindow window(link);
    window.resize(820, 600);
    window.show();
    runFor(100);

    // As many rows as the trace shows.
    const QWidget *trace = window.findChild<QWidget *>(QStringLiteral("Trace"));
    const int rows = qBound(10, static_cast<int>(trace->height() / (trace->width() / 100.0 / 2)), 200);
    const std::vector<LinePattern> lines = ImageToPatterns(picture(rows));

    SerialPort port;
    if (port.Open(link.LinkPath(), QStringLiteral("38400")) != OpenResult::Opened) {
        std::fprintf(stderr, "shot_projector: cannot open %s\n", qPrintable(link.LinkPath()));
        return 1;
    }
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] { port.Write(TickMessage.data(), 2); });
    ticks.start(10);
    std::size_t next = 0;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QEventLoop played;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        if (next == lines.size()) {
            frames.stop();
            played.quit();
            return;
        }
        const LineFrame frame = PackLineFrame(lines[next++]);
        port.Write(frame.data(), kLineFrameSize);
    });
    frames.start(1000 / 30);
    played.exec();
    runFor(150);
    window.Refresh();
    if (!window.grab().save(out)) {
        std::fprintf(stderr, "shot_projector: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
