// Apart from LineSettings.cpp: the kernel's termios2 clashes with <termios.h>.
#include "LineSettings.h"

#include "projector/SerialSpeedLinux.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

bool ReadLineSettings(int fd, LineSettings *line)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    *line = LineSettingsFromTermios(tio.c_iflag, tio.c_oflag, tio.c_cflag, tio.c_lflag, tio.c_ospeed);
    return true;
}

bool SetRawLine(int fd, unsigned baud)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    // A standard rate by its code, which every sender understands (Wine's
    // serial driver refuses a line it finds at a custom speed); only other
    // rates as a custom speed.
    const unsigned code = StandardSpeedCode(baud);
    tio.c_cflag |= CS8 | CLOCAL | CREAD | (code ? code : BOTHER | (BOTHER << IBSHIFT));
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &tio) == 0;
}
