#pragma once

// The system's socket headers, for the files that make the calls.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <QString>

class UdpEndpoint;

// Winsock is started once, before the first socket; never stopped (sockets
// may live until the program ends).
void StartSockets();
// The system's last socket error (errno, WSAGetLastError()) and its text.
int LastSocketErrorCode();
QString SocketErrorText(int code);
inline QString LastSocketError()
{
    return SocketErrorText(LastSocketErrorCode());
}
