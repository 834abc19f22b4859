#pragma once

#include <QIcon>

// The name desktops know the program by: it names the installed .desktop
// file, the icon and the AppStream metainfo. Set by the build.
inline constexpr char kDesktopId[] = LUMIPLEX_DESKTOP_ID;

// The program's icon, at every size it is installed in (48, 128, 256 px).
QIcon ApplicationIcon();
