#pragma once
// A TCP socket on 127.0.0.1 that listens and never answers: a connection to it is
// accepted by the system and then waits, as with a server that hangs. Closing it
// frees its port, which makes it a way to find a free one.

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // 0 when no socket could be made.
    int Port() const { return m_nPort; }
    // How many connections came since the last call (taken and closed now).
    int Connections();

private:
    int m_fd = -1;
    int m_nPort = 0;
};
