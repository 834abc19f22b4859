#pragma once

// A network of the test's own: a fresh network namespace with only the
// loopback interface, up and taking multicast. Ableton Link finds its peers
// by multicast on every interface there is; in here there is one, and no
// packet leaves the machine. Enter it first thing in main, before any
// thread starts (a namespace is a thread's, and a user namespace wants a
// process of one thread). As root it takes a network namespace alone;
// otherwise a user namespace of its own too gives it the right to.
//
// Linux only.

#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumiplex_test {

inline bool EnterPrivateNetwork(QString *error)
{
    if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        *error = QStringLiteral("no network namespace of the test's own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP | IFF_MULTICAST;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (!up)
        *error = QStringLiteral("the private network's loopback did not come up: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (fd >= 0)
        ::close(fd);
    return up;
}

// The interfaces this process sees, for a test to check it is alone.
inline QStringList NetworkInterfaces()
{
    QStringList names;
    if (struct if_nameindex *list = ::if_nameindex()) {
        for (struct if_nameindex *i = list; i->if_index != 0; ++i)
            names << QString::fromLocal8Bit(i->if_name);
        ::if_freenameindex(list);
    }
    return names;
}

} // namespace lumiplex_test
