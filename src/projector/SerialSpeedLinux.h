#pragma once

// Sets input and output speed to exactly this many bits per second, standard
// rate or not, and reads it back. False when the driver refused or changed it.
// Lives apart from <termios.h>: the kernel's termios2 clashes with it.
bool SetExactLineSpeed(int fd, unsigned baud);
