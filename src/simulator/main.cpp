// lumiplex-projector: a virtual projector at the far end of a pseudo-terminal.

#include "NetListener.h"
#include "ProjectorLink.h"
#include "ProjectorReport.h"
#include "ProjectorWindow.h"

#include "projector/SerialPort.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QJsonArray>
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

// --ddp, --sacn and --artnet take a number or nothing: written as
// "--ddp=N" (or "--ddp=" for the default) for the parser, which knows
// options with a value and options without, but none in between.
QStringList JoinOptionalValues(const QStringList &arguments)
{
    static const QStringList optional{QStringLiteral("--ddp"), QStringLiteral("--sacn"), QStringLiteral("--artnet")};
    QStringList joined;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (i > 0 && optional.contains(argument)) {
            bool number = false;
            if (i + 1 < arguments.size())
                arguments[i + 1].toUInt(&number);
            joined << argument + u'=' + (number ? arguments[++i] : QString());
        } else {
            joined << argument;
        }
    }
    return joined;
}

bool ParsePort(const QString &text, std::uint16_t *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A virtual projector: listens on a pseudo-terminal announced as a serial port and shows what a projector "
        "would draw from the stream Lumiplex sends; with --ddp, --sacn or --artnet also what a strip controller "
        "would show from Lumiplex's network outputs."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("headless"), QStringLiteral("Run without a window.")},
        {QStringLiteral("seconds"), QStringLiteral("Stop after <n> seconds."), QStringLiteral("n")},
        {QStringLiteral("report"), QStringLiteral("At exit, write a JSON report to <file>."), QStringLiteral("file")},
        {QStringLiteral("baud"), QStringLiteral("The speed the projector expects (default 38400)."), QStringLiteral("n"),
         QStringLiteral("38400")},
        {QStringLiteral("no-pace"), QStringLiteral("Read as fast as possible, not at the line's pace.")},
        {QStringLiteral("ddp"), QStringLiteral("Listen for DDP too, on UDP port <port> if given (default 4048; 0: any free port)."),
         QStringLiteral("port")},
        {QStringLiteral("sacn"),
         QStringLiteral("Listen for E1.31 (sACN) too, for universe <universe> if given (default 1), unicast and its multicast group."),
         QStringLiteral("universe")},
        {QStringLiteral("artnet"), QStringLiteral("Listen for Art-Net too, for universe <universe> if given (default 0)."),
         QStringLiteral("universe")},
        {QStringLiteral("sacn-port"), QStringLiteral("E1.31's UDP port (default 5568; 0: any free port)."),
         QStringLiteral("port"), QStringLiteral("5568")},
        {QStringLiteral("artnet-port"), QStringLiteral("Art-Net's UDP port (default 6454; 0: any free port)."),
         QStringLiteral("port"), QStringLiteral("6454")},
        {QStringLiteral("bind"),
         QStringLiteral("Listen on the interface with this IPv4 address only (default: every interface; E1.31 joins "
                        "its multicast group there)."),
         QStringLiteral("address")},
    });
    parser.addPositionalArgument(QStringLiteral("device"),
                                 QStringLiteral("Listen on this serial device instead of a pseudo-terminal."),
                                 QStringLiteral("[device]"));
    // Without a window, answering --help or --version, or saying what is
    // wrong with the command line, it needs no display (the window's
    // application would end at once without one).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    arguments = JoinOptionalValues(arguments);
    const bool console = !parser.parse(arguments) || parser.isSet(QStringLiteral("headless")) || parser.isSet(help)
        || parser.isSet(version) || parser.isSet(QStringLiteral("help-all"));
    std::unique_ptr<QCoreApplication> app(console ? new QCoreApplication(argc, argv) : new QApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("lumiplex-projector"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMIPLEX_APP_VERSION));
    parser.process(arguments);
    const bool headless = parser.isSet(QStringLiteral("headless"));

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

    // The network listeners asked for.
    std::vector<NetListener::Options> listen;
    const QString bind = parser.value(QStringLiteral("bind"));
    std::array<std::uint8_t, 4> bindBytes{};
    if (!bind.isEmpty() && !ParseIpv4(bind, &bindBytes)) {
        std::fprintf(stderr, "lumiplex-projector: --bind needs an IPv4 address\n");
        return 2;
    }
    if (parser.isSet(QStringLiteral("ddp"))) {
        NetListener::Options o;
        o.protocol = OutputProtocol::Ddp;
        o.port = kDdpPort;
        const QString value = parser.value(QStringLiteral("ddp"));
        if (!value.isEmpty() && !ParsePort(value, &o.port)) {
            std::fprintf(stderr, "lumiplex-projector: --ddp takes a port from 0 to 65535\n");
            return 2;
        }
        listen.push_back(o);
    }
    const struct
    {
        const char *option;
        const char *portOption;
        OutputProtocol protocol;
        int first, last, standard;
    } universes[] = {
        {"sacn", "sacn-port", OutputProtocol::E131, kE131FirstUniverse, kE131LastUniverse, kE131FirstUniverse},
        {"artnet", "artnet-port", OutputProtocol::ArtNet, 0, kArtNetLastUniverse, 0},
    };
    for (const auto &u : universes) {
        if (!parser.isSet(QString::fromLatin1(u.option)))
            continue;
        NetListener::Options o;
        o.protocol = u.protocol;
        o.universe = u.standard;
        const QString value = parser.value(QString::fromLatin1(u.option));
        bool ok = true;
        if (!value.isEmpty())
            o.universe = value.toInt(&ok);
        if (!ok || o.universe < u.first || o.universe > u.last) {
            std::fprintf(stderr, "lumiplex-projector: --%s takes a universe from %d to %d\n", u.option, u.first, u.last);
            return 2;
        }
        if (!ParsePort(parser.value(QString::fromLatin1(u.portOption)), &o.port)) {
            std::fprintf(stderr, "lumiplex-projector: --%s takes a port from 0 to 65535\n", u.portOption);
            return 2;
        }
        listen.push_back(o);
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

    std::vector<std::unique_ptr<NetListener>> listeners;
    for (NetListener::Options o : listen) {
        o.bindAddress = bind;
        o.keepFrames = options.keepFrames;
        auto listener = std::make_unique<NetListener>(o, [&link] { return link.NowMs(); });
        if (!listener->Start(&error)) {
            std::fprintf(stderr, "lumiplex-projector: %s\n", qPrintable(error));
            link.Stop();
            return 1;
        }
        Say(QStringLiteral("Listening for %1").arg(listener->Describe()));
        listeners.push_back(std::move(listener));
    }

    std::unique_ptr<ProjectorWindow> window;
    if (!headless) {
        window = std::make_unique<ProjectorWindow>(link);
        for (const auto &listener : listeners)
            window->AddListener(*listener);
        window->show();
    }
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, app.get(), &QCoreApplication::quit);
    app->exec();
    window.reset();
    // What reached the ports before the end counts, read or not.
    for (const auto &listener : listeners)
        listener->Drain();

    int status = 0;
    if (parser.isSet(QStringLiteral("report"))) {
        QSaveFile file(parser.value(QStringLiteral("report")));
        QJsonArray network;
        for (const auto &listener : listeners)
            network.append(listener->ReportJson());
        if (!file.open(QIODevice::WriteOnly)
            || file.write(ProjectorReportJson(link.PortPath(), link.ComNumber(), link.Line(), link.Stats(), network)) < 0
            || !file.commit()) {
            std::fprintf(stderr, "lumiplex-projector: cannot write the report %s: %s\n",
                         qPrintable(file.fileName()), qPrintable(file.errorString()));
            status = 1;
        }
    }
    link.Stop();
    return status;
}
