#include "DesktopIdentity.h"

QIcon ApplicationIcon()
{
    // Qt's SVG plugin is not something we can count on, so the window uses
    // the PNGs rendered from the same SVG that desktops get.
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(kDesktopId)),
                     QSize(size, size));
    return icon;
}
