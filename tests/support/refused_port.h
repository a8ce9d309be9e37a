#pragma once

#include <QtGlobal>

#include <memory>

class QTcpSocket;

// A port on 127.0.0.1 that refuses every connection for as long as this object lives. The port is bound
// without listening and without address sharing, so nothing else on the machine (another test program
// running beside this one, which asks the system for a free port) can be handed it meanwhile: a port that was
// only bound briefly and released could already belong to someone else's server when the request goes out.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort &) = delete;
    RefusedPort &operator=(const RefusedPort &) = delete;

    // 0 when no port could be reserved.
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    quint16 m_port = 0;
};
