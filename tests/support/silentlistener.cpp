/*
 * Opens a loopback socket bound to port 0 so the system picks the port, and listens with a backlog
 * of 16 without accepting on its own. Connections drains the pending queue on demand.
 */
#include "support/silentlistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SilentListener::SilentListener()
{
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 16) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_nPort = ntohs(address.sin_port);
}

int SilentListener::Connections()
{
    int count = 0;
    pollfd waiting{m_fd, POLLIN, 0};
    // A zero poll timeout never blocks, so only connections already waiting are counted.
    while (m_fd >= 0 && poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN)) {
        const int fd = accept(m_fd, nullptr, nullptr);
        if (fd < 0)
            break;
        close(fd);
        ++count;
    }
    return count;
}

SilentListener::~SilentListener()
{
    if (m_fd >= 0)
        close(m_fd);
}
