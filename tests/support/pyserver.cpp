/*
 * Runs a Python server script with its temporary folder as first argument and reads the port it
 * prints as its first line; the destructor kills the process. UnusedPort binds port 0 on loopback
 * so the system picks a port, then closes the socket.
 */
#include "support/pyserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool PyServer::Start(const QString& script, const QStringList& args)
{
    m_process.setStandardErrorFile(folder() + "server.err");
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(ZORVEK_TEST_SERVERS_DIR "/") + script, folder()} + args);
    // Start-up includes the interpreter's imports; this bound only catches a server
    // that will never answer.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
    }
    // A missing or non-numeric line gives 0, so Start returns false.
    m_port = m_process.readLine().trimmed().toInt();
    return m_port > 0;
}

PyServer::~PyServer()
{
    m_process.kill();
    m_process.waitForFinished();
}

int UnusedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}
