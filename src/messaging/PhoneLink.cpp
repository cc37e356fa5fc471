// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/PhoneLink.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

using namespace Qt::Literals::StringLiterals;

namespace messaging {

// Keeps the link to the phone over one UDP socket and sends messages singly or as a paced run.
// connectTo binds the port, writes the request and starts answerWait_; the link counts as
// connected once readPending sees the acceptance while that timer runs. send and startSending
// refuse before that. A run lives in queue_, which sendNext empties one datagram per tick of
// sendTimer_, and a filled queue is what marks a run in progress. close resets the socket, timers,
// queue and connected flag together.
QString notConnectedMessage() {
    return u"请连接短信猫!"_s;
}

QString connectFailedMessage() {
    return u"连接失败! 请检查手机上短信猫应用是否已打开..."_s;
}

QString noAnswerMessage() {
    return u"没有收到短信猫回应! 请刷新短信猫IP重试..."_s;
}

QString sendFailedMessage() {
    return u"发送失败!"_s;
}

namespace {
QString busyMessage() {
    return u"正在发送短信，请等待本次发送结束。"_s;
}

constexpr int kAnswerWaitMs = 3000;
constexpr int kSendIntervalMs = 100;
} // namespace

PhoneLink::PhoneLink(quint16 localPort, QObject* parent) : QObject(parent), localPort_(localPort) {
    answerWait_.setSingleShot(true);
    answerWait_.setInterval(kAnswerWaitMs);
    connect(&answerWait_, &QTimer::timeout, this, &PhoneLink::noAnswer);
    sendTimer_.setInterval(kSendIntervalMs);
    connect(&sendTimer_, &QTimer::timeout, this, &PhoneLink::sendNext);
}

PhoneLink::~PhoneLink() {
    close();
}

bool PhoneLink::open() {
    if (isOpen())
        return true;
    // A socket that exists but is no longer bound is dropped here, along with the queue and
    // connected flag that belonged to it.
    close();
    socket_ = new QUdpSocket(this);
    // Not shared: with a second program on the port the answers would go astray.
    if (!socket_->bind(QHostAddress::AnyIPv4, localPort_, QAbstractSocket::DontShareAddress)) {
        close();
        return false;
    }
    connect(socket_, &QUdpSocket::readyRead, this, &PhoneLink::readPending);
    return true;
}

void PhoneLink::close() {
    answerWait_.stop();
    sendTimer_.stop();
    queue_.clear();
    connected_ = false;
    if (socket_ != nullptr) {
        // Released now; deleted later, as this may run inside one of its own signals.
        socket_->close();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

bool PhoneLink::isOpen() const {
    return socket_ != nullptr && socket_->state() == QAbstractSocket::BoundState;
}

store::Result PhoneLink::connectTo(const QHostAddress& phone) {
    if (phone.protocol() != QAbstractSocket::IPv4Protocol || phone.toIPv4Address() == 0)
        return store::Result::failure(u"请输入正确的短信猫IP地址!"_s);
    if (isSending()) // the rest of the run must not go to another phone
        return store::Result::failure(busyMessage());
    // The old connection ends before the address changes, so a failed attempt leaves the link
    // unconnected. Stopping the timer keeps the previous attempt from raising noAnswer during this
    // one.
    connected_ = false;
    answerWait_.stop();
    phone_ = phone;
    if (!open() || !write(connectRequest()))
        return store::Result::failure(connectFailedMessage());
    // Started only after the request went out; a failed write is reported by the result alone and
    // no noAnswer follows.
    answerWait_.start();
    return store::Result::success();
}

store::Result PhoneLink::send(const QString& mobile, const QString& text) {
    if (!connected_ || !isOpen())
        return store::Result::failure(notConnectedMessage());
    const store::Fetched<QByteArray> datagram = sendRequest(mobile, text);
    if (!datagram)
        return datagram.result();
    if (!write(*datagram))
        return store::Result::failure(sendFailedMessage());
    return store::Result::success();
}

store::Result PhoneLink::startSending(const QStringList& mobiles, const QString& text) {
    if (!connected_ || !isOpen())
        return store::Result::failure(notConnectedMessage());
    if (isSending())
        return store::Result::failure(busyMessage());
    // The run is built in a local list, so a refused number returns with queue_ untouched and
    // nothing sent.
    QList<Outgoing> queue;
    for (const QString& mobile : mobiles) {
        const store::Fetched<QByteArray> datagram = sendRequest(mobile, text);
        if (!datagram)
            return datagram.result();
        queue.append({mobile, *datagram});
    }
    // An empty list of numbers is a success without any signal: neither sentTo nor sendingDone
    // follows.
    if (queue.isEmpty())
        return store::Result::success();
    queue_ = std::move(queue);
    sent_ = 0;
    total_ = int(queue_.size());
    sendNext(); // the first goes at once
    return store::Result::success();
}

// Runs once directly from startSending and then on each timer tick. With three numbers and the
// default interval the datagrams go at about 0, 100 and 200 ms; the third empties the queue, stops
// the timer and raises sendingDone.
void PhoneLink::sendNext() {
    if (queue_.isEmpty()) {
        sendTimer_.stop();
        return;
    }
    const Outgoing next = queue_.takeFirst();
    if (!write(next.datagram)) {
        // The rest of the run is dropped, so isSending is already false when sendingFailed is
        // emitted and a slot may start a new run.
        queue_.clear();
        sendTimer_.stop();
        emit sendingFailed(sendFailedMessage());
        return;
    }
    ++sent_;
    emit sentTo(sent_, total_, next.mobile);
    if (queue_.isEmpty()) {
        sendTimer_.stop();
        emit sendingDone();
    } else if (!sendTimer_.isActive()) {
        sendTimer_.start();
    }
}

// writeDatagram gives -1 on an error, which never equals a size. True means only that the datagram
// was handed to the network; UDP does not confirm that it arrived.
bool PhoneLink::write(const QByteArray& datagram) {
    return socket_ != nullptr &&
           socket_->writeDatagram(datagram, phone_, phonePort_) == datagram.size();
}

void PhoneLink::readPending() {
    // socket_ is tested on every round because a slot called by connected or reported may close
    // the link, which sets it to null.
    while (socket_ != nullptr && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (!datagram.isValid() || phone_.isNull())
            continue;
        // Only the phone we asked may answer or report.
        if (datagram.senderAddress().toIPv4Address() != phone_.toIPv4Address())
            continue;
        const PhoneDatagram read = readPhoneDatagram(datagram.data());
        if (read.kind == PhoneDatagram::Kind::Accepted) {
            // An acceptance that comes after the wait has ended, or a second one, is dropped and
            // is not passed on as a report.
            if (isWaiting()) {
                answerWait_.stop();
                connected_ = true;
                emit connected();
            }
            continue;
        }
        emit reported(read.text);
    }
}

} // namespace messaging
