#include "MainApp.h"
#include "app/DesktopIdentity.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Lets the desktop match the window to its menu entry and icon (the
    // Wayland app id, the X11 startup notification).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    QApplication::setWindowIcon(ApplicationIcon());
    MainApp window;
    window.show();
    return application.exec();
}
