#pragma once

// The clock that times what arrives at a test's far ends (a pseudo-terminal,
// the sound server's recording), and on Windows the link to the Linux host
// that holds those far ends for a test running under Wine
// (tests/wine/host.py): a Windows program can neither open a
// pseudo-terminal nor start a sound server.

#include <QByteArray>
#include <QString>

#include <cstdint>

#ifdef _WIN32
#include <QStringList>

#include <mutex>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
// windows.h's names for its A/W functions would rename ours, and its
// 16-bit pointer words would empty out names the tests use.
#undef LoadImage
#undef MessageBox
#undef far
#undef near
#else
#include <time.h>
#endif

namespace lumiplex_test {

#ifdef _WIN32

// One connection to the host for the whole test program, made at first use
// from LUMIPLEX_TEST_HOST ("PORT TOKEN", set by tests/wine/run.sh).
class HostLink
{
public:
    static HostLink &instance()
    {
        static HostLink link;
        return link;
    }

    // Why there is no host (the program was not started by the Wine
    // runner); empty when there is one.
    const QString &missing() const { return m_missing; }

    // One request and its answer (what follows "ok"); false with the
    // host's complaint in `answer`.
    bool ask(const QString &request, QString *answer = nullptr)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        QString reply;
        if (!m_missing.isEmpty())
            reply = QStringLiteral("no host: ") + m_missing;
        else if (!send(request.toUtf8() + '\n') || !receive(&reply))
            reply = QStringLiteral("the host does not answer");
        const bool ok = reply == QLatin1String("ok") || reply.startsWith(QLatin1String("ok "));
        if (answer)
            *answer = ok ? reply.mid(3) : reply;
        return ok;
    }

private:
    HostLink()
    {
        const QStringList parts = qEnvironmentVariable("LUMIPLEX_TEST_HOST").split(u' ');
        if (parts.size() != 2) {
            m_missing = QStringLiteral("LUMIPLEX_TEST_HOST is not set (./build.sh wine-test sets it)");
            return;
        }
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(parts[0].toUShort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_socket == INVALID_SOCKET
            || ::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            m_missing = QStringLiteral("cannot reach the host on port %1").arg(parts[0]);
            return;
        }
        const BOOL noDelay = TRUE;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay), sizeof noDelay);
        QString reply;
        if (!send("hello " + parts[1].toLatin1() + '\n') || !receive(&reply) || reply != QLatin1String("ok"))
            m_missing = QStringLiteral("the host refused the test");
    }
    ~HostLink()
    {
        if (m_socket != INVALID_SOCKET)
            ::closesocket(m_socket);
    }

    bool send(const QByteArray &bytes)
    {
        for (int sent = 0; sent < bytes.size();) {
            const int n = ::send(m_socket, bytes.constData() + sent, bytes.size() - sent, 0);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    bool receive(QString *line)
    {
        for (;;) {
            const int end = m_pending.indexOf('\n');
            if (end >= 0) {
                *line = QString::fromUtf8(m_pending.left(end));
                m_pending.remove(0, end + 1);
                return true;
            }
            char buffer[65536];
            const int n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            m_pending.append(buffer, n);
        }
    }

    SOCKET m_socket = INVALID_SOCKET;
    QString m_missing;
    QByteArray m_pending;
    std::mutex m_mutex;
};

// Wine says who it is through ntdll; Windows has no such function.
inline bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The host's clock (CLOCK_MONOTONIC on Linux), in microseconds.
inline std::int64_t HostClockUs()
{
    QString answer;
    return HostLink::instance().ask(QStringLiteral("clock"), &answer) ? answer.toLongLong() : 0;
}

#else

inline std::int64_t HostClockUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

#endif

} // namespace lumiplex_test
