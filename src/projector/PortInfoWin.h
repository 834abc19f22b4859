#pragma once

#include "SerialPort.h"

#include <QString>
#include <QStringList>

// What Windows itself says about COM ports and errors.

// The system's own words for an error code (FormatMessageW), one line,
// without the trailing full stop's line break; "error N" when it has none.
QString WindowsErrorText(unsigned long error);

// The tool tip of each port: the device's friendly name as Device Manager
// shows it ("USB Serial Device (COM3)"); for a port the system lists without
// one, its device name ("\Device\Serial2"); "no port" for a name with nothing
// behind it. The machine's ports are looked up once for the whole list.
QStringList WindowsPortToolTips(const QStringList &ports);

// Whether the system has this COM port now ("COM5", any case): a DOS device
// of that name exists, as it does while its adapter is plugged in.
bool WindowsComPortExists(const QString &port);

// The COM ports the system has now, by number: "COM1", "COM3", "COM12".
QStringList WindowsComPorts();

// The name to open a COM port by: "COM1" to "COM9" as they are; from COM10
// on only the device namespace knows them ("\\.\COM10").
QString WindowsDeviceName(const QString &port);

// Why Open failed, for the status bar: the port, then the system's reason
// ("COM7: The system cannot find the file specified."). A speed the mode
// string refused is named as such.
QString WindowsOpenFailure(const QString &label, OpenResult code, unsigned long error, const QString &baudText);
