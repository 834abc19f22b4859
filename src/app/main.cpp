#include "MainApp.h"
#include "document/CommandLine.h"
#include "DesktopIdentity.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

static int Answer(const StartRequest &request)
{
    std::fputs(request.text.toLocal8Bit().constData(),
               request.action == StartRequest::Action::Print ? stdout : stderr);
    return ExitCode(request);
}

int main(int argc, char *argv[])
{
    // --help and --version are answered without a display; a complaint waits
    // until the application has taken its own options (-platform, -style).
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    if (ReadCommandLine(raw).action == StartRequest::Action::Print)
        return Answer(ReadCommandLine(raw));

    QApplication application(argc, argv);
    // Where the recent lists and the window's size are kept.
    QCoreApplication::setOrganizationName(QStringLiteral("Lumiplex"));
    QCoreApplication::setApplicationName(QStringLiteral("lumiplex"));
    const StartRequest request = ReadCommandLine(QApplication::arguments());
    if (request.action != StartRequest::Action::Run)
        return Answer(request);
    // Lets the desktop match the window to its menu entry and icon (the
    // Wayland app id, the X11 startup notification).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    QApplication::setWindowIcon(ApplicationIcon());
    MainApp window;
    window.show();
    // From the event loop, so that the window is up behind any question.
    QTimer::singleShot(0, &window, [&window, file = request.file] { window.Start(file); });
    return application.exec();
}
