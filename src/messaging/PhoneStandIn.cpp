// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/PhoneStandIn.h"

#include "platform/Gbk.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace messaging {

// Plays the phone's end of the link on one UDP socket. Each valid datagram is recorded, sorted by
// readRequest, answered to its sender where a reply is due, and then announced through handled.
// The two flags only govern the replies; recording goes on without them.
PhoneStandIn::PhoneStandIn(QObject* parent) : QObject(parent), socket_(new QUdpSocket(this)) {
    connect(socket_, &QUdpSocket::readyRead, this, &PhoneStandIn::readPending);
}

PhoneStandIn::~PhoneStandIn() = default;

bool PhoneStandIn::listen(const QHostAddress& address, quint16 port) {
    return socket_->bind(address, port, QAbstractSocket::DontShareAddress);
}

// After listening on port 0 this gives the port the system picked.
quint16 PhoneStandIn::port() const {
    return socket_->localPort();
}

void PhoneStandIn::readPending() {
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (!datagram.isValid())
            continue;
        datagrams_.append(datagram.data());
        const Request request = readRequest(datagram.data());
        QString reply;
        if (request.kind == Request::Kind::Connect) {
            ++connectionRequests_;
            if (answering_)
                reply = acceptedText();
        } else if (request.kind == Request::Kind::Send) {
            messages_.append({request.mobile, request.text});
            if (reporting_)
                reply = reportText(request.mobile);
        }
        // The reply is empty when its flag is off or the request is of unknown kind; nothing is
        // written then.
        if (!reply.isEmpty()) {
            // A number that came in as bytes GBK does not know goes back with '?' in their
            // place.
            socket_->writeDatagram(platform::toGbkReplacing(reply), datagram.senderAddress(),
                                   quint16(datagram.senderPort()));
        }
        emit handled(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()),
                     reply);
    }
}

} // namespace messaging
