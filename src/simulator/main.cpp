// lumiplex-projector: a virtual projector at the far end of a pseudo-terminal.

#include "ProjectorLink.h"
#include "ProjectorReport.h"
#include "ProjectorWindow.h"

#include "projector/SerialPort.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP end the event loop, so the link is withdrawn and
// the report written as on any other exit.
void QuitOnSignals(QCoreApplication &app)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

QString Listening(const QString &port, int com)
{
    return com > 0 ? QStringLiteral("Listening on %1 as COM%2").arg(port).arg(com)
                   : QStringLiteral("Listening on %1, which is not among the COM ports").arg(port);
}

void Say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    bool headless = false;
    for (int i = 1; i < argc; ++i)
        headless = headless || std::strcmp(argv[i], "--headless") == 0;
    std::unique_ptr<QCoreApplication> app(headless ? new QCoreApplication(argc, argv) : new QApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("lumiplex-projector"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A virtual projector: listens on a pseudo-terminal announced as a serial port and shows what a projector "
        "would draw from the stream Lumiplex sends."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("headless"), QStringLiteral("Run without a window.")},
        {QStringLiteral("seconds"), QStringLiteral("Stop after <n> seconds."), QStringLiteral("n")},
        {QStringLiteral("report"), QStringLiteral("At exit, write a JSON report to <file>."), QStringLiteral("file")},
        {QStringLiteral("baud"), QStringLiteral("The speed the projector expects (default 38400)."), QStringLiteral("n"),
         QStringLiteral("38400")},
        {QStringLiteral("no-pace"), QStringLiteral("Read as fast as possible, not at the line's pace.")},
    });
    parser.addPositionalArgument(QStringLiteral("device"),
                                 QStringLiteral("Listen on this serial device instead of a pseudo-terminal."),
                                 QStringLiteral("[device]"));
    parser.process(*app);

    ProjectorLink::Options options;
    if (!ParseBaudText(parser.value(QStringLiteral("baud")), &options.baud)) {
        std::fprintf(stderr, "lumiplex-projector: --baud needs a speed in bits per second\n");
        return 2;
    }
    options.pace = !parser.isSet(QStringLiteral("no-pace"));
    options.keepFrames = parser.isSet(QStringLiteral("report"));
    const QStringList devices = parser.positionalArguments();
    if (devices.size() > 1) {
        std::fprintf(stderr, "lumiplex-projector: give one device at most\n");
        return 2;
    }
    if (!devices.isEmpty())
        options.device = devices.first();
    int seconds = 0;
    if (parser.isSet(QStringLiteral("seconds"))) {
        bool ok = false;
        seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
        if (!ok || seconds <= 0 || seconds > 24 * 3600) {
            std::fprintf(stderr, "lumiplex-projector: --seconds needs a whole number of seconds\n");
            return 2;
        }
    }

    QuitOnSignals(*app);   // before the link exists, so that no signal leaves it behind
    ProjectorLink link(options);
    QString error;
    const ProjectorLink::StartResult started = link.Start(&error);
    if (started != ProjectorLink::Started) {
        std::fprintf(stderr, "lumiplex-projector: %s\n", qPrintable(error));
        return started == ProjectorLink::FolderRefused ? 2 : 1;
    }

    Say(Listening(link.PortPath(), link.ComNumber()));
    if (!link.LinkPath().isEmpty())
        Say(QStringLiteral("Announced as %1").arg(link.LinkPath()));
    if (link.ComNumber() > 9)
        Say(QStringLiteral("Lumiplex's port box offers COM1 to COM9 only."));
    QObject::connect(&link, &ProjectorLink::ComNumberChanged, [](int com) {
        Say(com > 0 ? QStringLiteral("Now COM%1").arg(com) : QStringLiteral("Now not among the COM ports"));
    });

    std::unique_ptr<ProjectorWindow> window;
    if (!headless) {
        window = std::make_unique<ProjectorWindow>(link);
        window->show();
    }
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, app.get(), &QCoreApplication::quit);
    app->exec();
    window.reset();

    int status = 0;
    if (parser.isSet(QStringLiteral("report"))) {
        QSaveFile file(parser.value(QStringLiteral("report")));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(ProjectorReportJson(link.PortPath(), link.ComNumber(), link.Line(), link.Stats())) < 0
            || !file.commit()) {
            std::fprintf(stderr, "lumiplex-projector: cannot write the report %s: %s\n",
                         qPrintable(file.fileName()), qPrintable(file.errorString()));
            status = 1;
        }
    }
    link.Stop();
    return status;
}
