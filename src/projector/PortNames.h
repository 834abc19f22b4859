#pragma once

#include <QString>
#include <QStringList>

// The machine's serial ports in COM order: on-board ttyS ports that have a
// UART behind them and are not the system console, then ttyACM, then ttyUSB,
// each in numeric order; then the links of running virtual projectors,
// oldest first (announceFolder empty: the folder the environment names).
QStringList ListSerialDevices(const QString &devRoot = QStringLiteral("/dev"),
                              const QString &sysRoot = QStringLiteral("/sys"),
                              const QString &announceFolder = QString());

// "COMn" is the n-th of those ports; a name beginning with "/" is a device
// path used as it is. Empty when there is no such port.
QString ResolvePortName(const QString &name,
                        const QString &devRoot = QStringLiteral("/dev"),
                        const QString &sysRoot = QStringLiteral("/sys"),
                        const QString &announceFolder = QString());

// The same against a list ListSerialDevices gave: one look for many names.
QString ResolvePortName(const QString &name, const QStringList &devices);
