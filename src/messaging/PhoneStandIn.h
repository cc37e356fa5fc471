// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messaging/Protocol.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QUdpSocket;

namespace messaging {

// A stand-in for the SMS modem app, for tests and demonstrations without a phone: it answers
// a connection request with "好的" and reports every message with reportText(number),
// always to the address and port the request came from. It sends no text message.
class PhoneStandIn : public QObject {
    Q_OBJECT
public:
    struct Message {
        QString mobile;
        QString text;
    };

    explicit PhoneStandIn(QObject* parent = nullptr);
    ~PhoneStandIn() override;

    // Listens on `address`:`port` (0: any free port). True when bound.
    bool listen(const QHostAddress& address = QHostAddress::AnyIPv4, quint16 port = kPhonePort);
    quint16 port() const;

    // Off: requests are recorded but not answered (a phone that does not respond).
    void setAnswering(bool on) { answering_ = on; }
    void setReporting(bool on) { reporting_ = on; }

    // Everything received, as it arrived.
    const QList<QByteArray>& datagrams() const { return datagrams_; }
    const QList<Message>& messages() const { return messages_; }
    int connectionRequests() const { return connectionRequests_; }

signals:
    // One datagram arrived and was handled; `reply` is what went back (empty for none).
    void handled(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort,
                 const QString& reply);

private:
    void readPending();

    QUdpSocket* socket_;
    bool answering_ = true;
    bool reporting_ = true;
    QList<QByteArray> datagrams_;
    QList<Message> messages_;
    int connectionRequests_ = 0;
};

} // namespace messaging
