#pragma once

// A go-between on the way to the test's sound server: it passes the bytes
// both ways and, while held, keeps the server's answers back, as a busy
// machine or a busy server delays them. What the program sends still goes
// through. Start it, then point PULSE_SERVER at Path() before anything
// connects to the server. (Without its credentials passed along, client and server
// fall back from shared memory to the plain stream, which this carries.)

#include <QString>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumiplex_test {

class PulseProxy
{
public:
    ~PulseProxy() { Stop(); }

    // Listens at `path` and forwards each connection to the server at `serverPath`.
    bool Start(const QString &serverPath, const QString &path, QString *error)
    {
        m_server = serverPath.toStdString();
        m_path = path;
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = addressOf(path.toStdString());
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listen, 8) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void Stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        wake();
        m_thread.join();
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        ::unlink(m_path.toLocal8Bit().constData());
    }

    QString Path() const { return m_path; }

    // From any thread: the server's answers wait (true) or flow again.
    void Hold(bool on)
    {
        m_hold = on;
        wake();
    }

private:
    struct Pair
    {
        int client, server;
    };

    static sockaddr_un addressOf(const std::string &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    void wake()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }

    // All of `n` bytes to `fd`; false when the far end went away.
    static bool writeAll(int fd, const char *data, ssize_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(fd, data, static_cast<size_t>(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            data += w;
            n -= w;
        }
        return true;
    }

    void run()
    {
        std::vector<Pair> pairs;
        char buffer[65536];
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            const bool hold = m_hold;
            for (const Pair &p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, static_cast<short>(hold ? 0 : POLLIN), 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents & POLLIN)
                [[maybe_unused]] const ssize_t n = ::read(m_wake[0], buffer, sizeof buffer);
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address = addressOf(m_server);
                if (client >= 0 && server >= 0
                    && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                    pairs.push_back({client, server});
                } else {
                    if (client >= 0)
                        ::close(client);
                    if (server >= 0)
                        ::close(server);
                }
            }
            std::vector<Pair> open;
            for (std::size_t i = 0; i < (fds.size() - 2) / 2; ++i) {
                const Pair p = pairs[i];
                bool alive = true;
                const pollfd &c = fds[2 + 2 * i], &s = fds[3 + 2 * i];
                if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::read(p.client, buffer, sizeof buffer);
                    alive = n > 0 && writeAll(p.server, buffer, n);
                }
                if (alive && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::read(p.server, buffer, sizeof buffer);
                    alive = n > 0 && writeAll(p.client, buffer, n);
                }
                if (alive) {
                    open.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            // Connections accepted in this round were not polled yet.
            for (std::size_t i = (fds.size() - 2) / 2; i < pairs.size(); ++i)
                open.push_back(pairs[i]);
            pairs.swap(open);
        }
        for (const Pair &p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }

    std::string m_server;
    QString m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_stop{false};
};

} // namespace lumiplex_test
