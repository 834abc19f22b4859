#include "SerialSpeedLinux.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

bool SetExactLineSpeed(int fd, unsigned baud)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return false;
    struct termios2 check;
    if (ioctl(fd, TCGETS2, &check) != 0)
        return false;
    return check.c_ospeed == baud && check.c_ispeed == baud;
}
