#pragma once

#include "SerialPort.h"

#include <QString>

// What is behind a serial device, as sysfs and /dev/serial/by-id tell it.
struct DeviceInfo
{
    // Briefly: "Arduino Uno", "on-board UART", "virtual projector, pid 4242";
    // empty when nothing is known (a pseudo-terminal, say).
    QString what;
    QString manufacturer;   // USB devices only, as the device names itself
    QString product;
    QString usbId;          // vendor:product, "2341:0043"
    QString byId;           // the by-id link naming this device, or empty
};

DeviceInfo DescribeDevice(const QString &device, const QString &devRoot = QStringLiteral("/dev"),
                          const QString &sysRoot = QStringLiteral("/sys"));

// The link in <devRoot>/serial/by-id that points at this device, or empty.
// It names the adapter itself, so it stays the same when the adapter comes
// back as another ttyUSBn.
QString SerialById(const QString &device, const QString &devRoot = QStringLiteral("/dev"));

// The group whose members may open the device for reading and writing
// ("dialout"), or empty when joining a group would not help.
QString GroupThatMayOpen(const QString &device);

// Why an open failed, in words for the status bar. `label` names the port
// ("COM1 (/dev/ttyUSB0)"), `code` is what SerialPort::Open returned, `error`
// the errno of the failed step, `group` what GroupThatMayOpen said.
QString OpenFailureText(const QString &label, OpenResult code, int error, const QString &baudText,
                        const QString &group);
