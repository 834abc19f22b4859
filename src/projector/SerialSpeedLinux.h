#pragma once

// Sets input and output speed to exactly this many bits per second, standard
// rate or not, and reads it back. False when the driver refused or changed it.
// A standard rate is set by its termios code, as every reader of the line
// understands it (Wine's serial driver, say); only other rates use the
// custom-speed setting (BOTHER).
// Lives apart from <termios.h>: the kernel's termios2 clashes with it.
bool SetExactLineSpeed(int fd, unsigned baud);

// The termios speed code (B9600, B38400, ...) of a standard rate; 0 for a
// rate that has none and needs the custom-speed call.
unsigned StandardSpeedCode(unsigned baud);
