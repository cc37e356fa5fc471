// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messaging/Protocol.h"
#include "store/Result.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QUdpSocket;

namespace messaging {

// Our end of the link with the SMS modem app: one UDP socket on a local port of every local
// IPv4 address, the phone's address, the connected flag and the queue of messages going
// out. Datagrams from any address but the phone's are dropped unread.
class PhoneLink : public QObject {
    Q_OBJECT
public:
    explicit PhoneLink(quint16 localPort = kLocalPort, QObject* parent = nullptr);
    ~PhoneLink() override;

    // Binds the local port, not shared with any other socket. True when bound.
    bool open();
    // Releases the port; the connection and any sending in progress end.
    void close();
    bool isOpen() const;
    quint16 localPort() const { return localPort_; }

    void setPhonePort(quint16 port) { phonePort_ = port; }
    quint16 phonePort() const { return phonePort_; }
    // How long connectTo() waits for "好的".
    void setAnswerWait(int milliseconds) { answerWait_.setInterval(milliseconds); }
    // The pause between two messages of one sending run.
    void setSendInterval(int milliseconds) { sendTimer_.setInterval(milliseconds); }

    // Sends the connection request to `phone` (binding the port first if needed). The
    // answer comes later as connected() or noAnswer(). Until then, and from now on for
    // reports, only datagrams from `phone` count.
    store::Result connectTo(const QHostAddress& phone);
    bool isConnected() const { return connected_; }
    bool isWaiting() const { return answerWait_.isActive(); }
    const QHostAddress& phone() const { return phone_; }

    // Sends one message now (a notice after a counter transaction).
    store::Result send(const QString& mobile, const QString& text);

    // Sends `text` to every number in turn, one datagram per interval. Everything is
    // checked before the first datagram goes out: a refusal sends nothing.
    store::Result startSending(const QStringList& mobiles, const QString& text);
    bool isSending() const { return !queue_.isEmpty(); }

signals:
    void connected();
    void noAnswer();
    void reported(const QString& text);
    // One message of a sending run went out; `position` counts from 1.
    void sentTo(int position, int count, const QString& mobile);
    // A sending run stopped at a datagram that could not go out.
    void sendingFailed(const QString& message);
    void sendingDone();

private:
    void readPending();
    void sendNext();
    bool write(const QByteArray& datagram);

    quint16 localPort_;
    quint16 phonePort_ = kPhonePort;
    QUdpSocket* socket_ = nullptr;
    QHostAddress phone_;
    bool connected_ = false;
    QTimer answerWait_;
    QTimer sendTimer_;
    struct Outgoing {
        QString mobile;
        QByteArray datagram;
    };
    QList<Outgoing> queue_;
    int sent_ = 0;
    int total_ = 0;
};

// The operator's messages.
QString notConnectedMessage(); // "请连接短信猫!"
QString connectFailedMessage(); // "连接失败! 请检查手机上短信猫应用是否已打开..."
QString noAnswerMessage();      // "没有收到短信猫回应! 请刷新短信猫IP重试..."
QString sendFailedMessage();    // "发送失败!"

} // namespace messaging
