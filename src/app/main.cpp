#include "MainApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    MainApp window;
    window.show();
    return application.exec();
}
