#include "PortInfoWin.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <devguid.h>
#include <setupapi.h>

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

QString WindowsErrorText(unsigned long error)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(error), 0,
                                        reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text;
    if (length && buffer)
        text = QString::fromWCharArray(buffer, static_cast<int>(length)).simplified();
    if (buffer)
        LocalFree(buffer);
    return text.isEmpty() ? QStringLiteral("error %1").arg(error) : text;
}

// A registry string value, or empty.
static QString RegistryText(HKEY key, const wchar_t *name)
{
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return QString();
    return QString::fromWCharArray(value, static_cast<int>(size / sizeof(wchar_t))).remove(QChar(0));
}

// COM name (upper case) -> friendly name, from the Ports device class.
static QHash<QString, QString> FriendlyNames()
{
    QHash<QString, QString> names;
    const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return names;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const QString port = RegistryText(key, L"PortName").toUpper();
        RegCloseKey(key);
        if (port.isEmpty())
            continue;
        wchar_t friendly[256] = {};
        DWORD type = 0;
        if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, &type,
                                              reinterpret_cast<BYTE *>(friendly), sizeof friendly - sizeof(wchar_t),
                                              nullptr)
            && type == REG_SZ)
            names.insert(port, QString::fromWCharArray(friendly));
    }
    SetupDiDestroyDeviceInfoList(set);
    return names;
}

// COM name (upper case) -> kernel device, for every port the system has now:
// the list serial drivers keep, which also holds ports without a device entry.
static QHash<QString, QString> SerialDevices()
{
    QHash<QString, QString> devices;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return devices;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256] = {};
        DWORD nameLength = 255;
        wchar_t value[256] = {};
        DWORD size = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE *>(value), &size)
            != ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
            devices.insert(QString::fromWCharArray(value).toUpper(), QString::fromWCharArray(name, int(nameLength)));
    }
    RegCloseKey(key);
    return devices;
}

QStringList WindowsPortToolTips(const QStringList &ports)
{
    const QHash<QString, QString> friendly = FriendlyNames();
    const QHash<QString, QString> devices = SerialDevices();
    QStringList tips;
    for (const QString &port : ports) {
        const QString key = port.toUpper();
        if (friendly.contains(key))
            tips << friendly.value(key);
        else if (devices.contains(key))
            tips << devices.value(key);
        else
            tips << QStringLiteral("no port");
    }
    return tips;
}

QString WindowsOpenFailure(const QString &label, OpenResult code, unsigned long error, const QString &baudText)
{
    if (code == OpenResult::SpeedRefused)
        return label + QStringLiteral(": \"") + baudText + QStringLiteral("\" is not a baud rate");
    return label + QStringLiteral(": ") + (error ? WindowsErrorText(error) : QStringLiteral("failed"));
}

// The number of a COM port name, or 0 for any other name.
static int ComNumber(const QString &port)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(port);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool WindowsComPortExists(const QString &port)
{
    if (ComNumber(port) == 0)
        return false;
    wchar_t target[1024];
    const std::wstring name = port.toUpper().toStdWString();
    return QueryDosDeviceW(name.c_str(), target, DWORD(std::size(target))) != 0;
}

QStringList WindowsComPorts()
{
    // Every DOS device name, NUL-separated; the list grows with the
    // machine's drives and devices, so the buffer grows until it fits.
    std::vector<wchar_t> names(16384);
    DWORD length = 0;
    while ((length = QueryDosDeviceW(nullptr, names.data(), DWORD(names.size()))) == 0
           && GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < (1u << 22))
        names.resize(names.size() * 2);
    std::vector<int> numbers;
    for (DWORD at = 0; at < length && names[at] != 0;) {
        const QString name = QString::fromWCharArray(names.data() + at);
        at += DWORD(name.size()) + 1;
        if (const int n = ComNumber(name))
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList ports;
    for (int n : numbers)
        ports << QStringLiteral("COM%1").arg(n);
    return ports;
}

QString WindowsDeviceName(const QString &port)
{
    return ComNumber(port) >= 10 ? QStringLiteral("\\\\.\\") + port : port;
}
