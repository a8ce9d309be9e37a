/*
 * Reserves a system-chosen loopback port by binding a socket that never listens.
 */
#include "tests/support/refused_port.h"

#include <QHostAddress>
#include <QTcpSocket>

RefusedPort::RefusedPort() : m_socket(std::make_unique<QTcpSocket>())
{
    if (m_socket->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress))
        m_port = m_socket->localPort();
}

// Defined here because unique_ptr needs the complete QTcpSocket to delete it.
RefusedPort::~RefusedPort() = default;
